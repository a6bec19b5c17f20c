#pragma once

// Test hooks beside the program: a 14-byte "pluged_in.txt" or "pluged_out.txt" (a drive letter
// and a 13-character serial) raises an arrival or removal event as if that pen came or went.
// Each file is deleted once seen, whatever it holds. Returns 0.
namespace devicehub {
int CheckTestScript();
}
