// Memory kept aside for the exception that says memory ran out. Under a
// narrow limit the C++ runtime may have no memory left for that exception
// itself, and then ends the process with an abort in place of the run's
// out-of-memory message: the reserve is given back just before the
// exception is made, only by an allocation that throws (a failed std::nothrow
// allocation, whose caller goes on without it, leaves it), and taken again
// wherever the run gets past the failure: where it has made room, and where
// it goes on without what it could not have.
#pragma once

// Keeps the reserve and has allocations that fail give it back first. False
// when there is not even memory for it: the run cannot start.
bool keep_exception_reserve();

// Takes the reserve again where it was given back, when memory allows: after
// every failed allocation that the run survives.
void renew_exception_reserve();

// Whether the reserve is held now.
bool exception_reserve_held();
