// Warnings on standard error for settings that were most likely meant otherwise; the
// reading and what it gives stay as they are (stored files rely on it).
#pragma once

// Warns, naming the file, of a WIDTH or HEIGHT that is not a plain decimal number (the
// reader takes every byte as a digit) or gives a side the graphics device cannot make, and
// of a key that is no known one but differs from one only in case (keys are case-sensitive).
void settings_check(const char* file_name);
