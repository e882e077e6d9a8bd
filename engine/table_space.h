// Storage for the tables that steps and loops reach by the packed instruction word.
#pragma once

#include <cstddef>

namespace halvorn {

// Zeroed storage for one such table, never freed; safe from any thread. A battle
// touches a page of each table per opcode it meets, and a page's first touch costs
// a fault, which on some virtual machines takes as long as some ten thousand
// instructions: the tables share one block that the kernel may back with a single
// huge page, so that a process pays one fault for all of them. Past the block,
// storage comes from the system a page at a time. Alignment: at most a page.
void* TableSpace(std::size_t Bytes, std::size_t Alignment);

}  // namespace halvorn
