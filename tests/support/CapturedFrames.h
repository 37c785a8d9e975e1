// The frames a --capture run saved, for tests that compare runs byte for byte.
#pragma once

#include <string>

// DIR/frameNNNNN.bmp, the name --capture gives the frame of that index.
std::string capturedFrameName(const std::string& dir, int index);
// The whole file as bytes; "" when it cannot be read.
std::string readWholeFile(const std::string& name);
