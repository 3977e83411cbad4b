// The bench lines that have a target, and the table that ends `make bench`: every such
// line with its figure, its target and "met", "MISSED" or "not run", so that a regression
// shows at a glance. A line gets a target by one row in TARGETS (bench/targets.cpp) and
// one target_figure call where its benchmark has the figure.
#pragma once

// Records the figure of the row named line (the last call wins); a line with no row is
// left out, and a row whose line never records shows as not run.
void target_figure(const char* line, double value);
// Prints the table, one row per target in TARGETS' order, then the counts.
void targets_print();
