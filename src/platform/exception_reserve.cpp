#include "exception_reserve.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Some times what the exception takes, and what unwinding it takes beside.
constexpr std::size_t reserve_size = 16 * 1024;

std::atomic<void*> reserve{nullptr};

// An allocation failed: the reserve goes back to the allocator, so that the
// exception thrown here, and the first allocations of whoever catches it,
// find memory. Without a reserve the failure is thrown as it would be.
void give_back_reserve()
{
    std::free(reserve.exchange(nullptr));
    throw std::bad_alloc();
}

}  // namespace

bool keep_exception_reserve()
{
    renew_exception_reserve();
    if (!reserve.load()) return false;
    std::set_new_handler(give_back_reserve);
    return true;
}

void renew_exception_reserve()
{
    if (reserve.load()) return;
    void* const taken = std::malloc(reserve_size);
    void* none = nullptr;
    if (taken && !reserve.compare_exchange_strong(none, taken)) std::free(taken);
}
