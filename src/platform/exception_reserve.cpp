#include "exception_reserve.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Some times what the exception takes, and what unwinding it takes beside.
constexpr std::size_t reserve_size = 16 * 1024;

std::atomic<void*> reserve{nullptr};

// Whether the allocation under way on this thread is one of the std::nothrow
// forms, whose caller goes on without what it asked for.
thread_local bool nothrow_allocation = false;

// An allocation failed. One that throws goes back to the allocator with the
// reserve, so that the exception thrown here, and the first allocations of
// whoever catches it, find memory. A nothrow allocation leaves the reserve
// where it is: its exception goes no further than the form below, which
// gives a null pointer for it. Without a reserve the failure is thrown as it
// would be.
void give_back_reserve()
{
    if (!nothrow_allocation) std::free(reserve.exchange(nullptr));
    throw std::bad_alloc();
}

// Marks the allocations of its scope as nothrow ones.
class nothrow_scope {
public:
    nothrow_scope() : outer_(nothrow_allocation) { nothrow_allocation = true; }
    ~nothrow_scope() { nothrow_allocation = outer_; }
    nothrow_scope(const nothrow_scope&) = delete;
    nothrow_scope& operator=(const nothrow_scope&) = delete;

private:
    bool outer_;
};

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

bool exception_reserve_held() { return reserve.load() != nullptr; }

// The nothrow forms of the C++ runtime call the forms that throw and catch
// what they throw, so that the new-handler runs for their failures as for
// any other. The program's own forms do the same, but mark the allocation
// as one whose failure is survived, for the handler above. The memory is
// that of the forms that throw, for the usual deletes.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    const nothrow_scope scope;
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    const nothrow_scope scope;
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    const nothrow_scope scope;
    try {
        return ::operator new(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    const nothrow_scope scope;
    try {
        return ::operator new[](size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
