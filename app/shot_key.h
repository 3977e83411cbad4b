// The F12 key: a screenshot of the frame as shown, into shots\ beside the executable
// (made when missing), named as the screenshot writer names its files; a line on screen
// for two seconds names the file, or says that nothing was saved.
#pragma once

// The window procedure's part: F12 went down (a key repeat is not a new press).
void shot_key_press();
// Before the frame is drawn: asks for the shot. A shot asked for by the automation in the
// same frame goes first, and F12's waits for the next frame.
void shot_key_frame_start();
// After the frame: tells the user what was written.
void shot_key_frame_end();
