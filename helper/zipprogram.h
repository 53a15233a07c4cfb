#pragma once

// The program zip orders run (the zip order, helper/ziporder.cpp): /usr/bin/zip. A test
// sets a stand-in that changes the picked items as zip starts, and clears
// it ("") afterwards.

#include <string>

namespace helper {

void SetZipProgram(const std::string& program);

} // namespace helper
