# The entry suite records, in order, the calls the entry point makes to the other modules:
# each listed function is wrapped by the linker, and the wrapper records its name and
# forwards to the real function (tests/app/call_record.cpp).
set(PAKRO_APP_WRAPPED
  _Z13settings_loadPKc _Z12settings_endv
  _Z13window_createP11HINSTANCE__PFlP6HWND__jmlE
  _Z15perf_clock_initi _Z14perf_clock_endv _Z21perf_mark_frame_startv
  _Z13keyboard_initv _Z15keyboard_updatev _Z12keyboard_endv
  _Z10mouse_initv _Z12mouse_updatev _Z9mouse_endv
  _Z18frame_limiter_initj _Z18frame_limiter_waitv _Z17frame_limiter_endv
  _Z13graphics_initP6HWND__ii _Z14graphics_framev _Z17graphics_shutdownv
  _Z17scene_runner_initv _Z17scene_runner_stepv _Z21scene_runner_shutdownv
  _Z18screenshot_requestPKc)
foreach(symbol ${PAKRO_APP_WRAPPED})
  target_link_options(test_app PRIVATE -Wl,--wrap=${symbol})
endforeach()
# The real X window runs drop files on the program as an XDND drag source (xdnd_drop.cpp).
find_package(X11 REQUIRED)
target_link_libraries(test_app PRIVATE X11::X11)
