#include "app/entry.h"

AppState& app_state() { static AppState instance{}; return instance; }
int single_instance_acquire(AppState&) { return 0; }
void single_instance_release(AppState&) {}
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
