// The memory kept aside for the exception that says memory ran out: only an
// allocation that cannot be had at all gives it back, one that fails where
// its caller goes on without it (the std::nothrow forms) leaves it, and it is
// taken again once the run is past the failure.
#include "platform/exception_reserve.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace {

// More than any system gives, so that every allocation of it fails at once.
constexpr std::size_t too_large = std::size_t(1) << 62;
constexpr std::align_val_t page{4096};

// Keeps the reserve, with its new-handler, for a test, and puts back the handler that was there.
class with_reserve : public testing::Test {
protected:
    void SetUp() override
    {
        before_ = std::get_new_handler();
        ASSERT_TRUE(keep_exception_reserve());
        ASSERT_TRUE(exception_reserve_held());
    }
    void TearDown() override { std::set_new_handler(before_); }

private:
    std::new_handler before_ = nullptr;
};

// A sanitizer's allocator ends the run at a size too large and never calls the new-handler.
#ifdef TALLYX_TEST_SANITIZED
#define FAILING_ALLOCATIONS_NEEDED() GTEST_SKIP() << "allocations that fail and return"
#else
#define FAILING_ALLOCATIONS_NEEDED()
#endif

// Where the result goes, so that no allocation is left out as unused.
void* volatile kept = nullptr;

TEST_F(with_reserve, failed_nothrow_allocations_leave_it)
{
    FAILING_ALLOCATIONS_NEEDED();
    kept = ::operator new(too_large, std::nothrow);
    EXPECT_EQ(kept, nullptr);
    EXPECT_TRUE(exception_reserve_held()) << "operator new(size, nothrow)";
    kept = ::operator new[](too_large, std::nothrow);
    EXPECT_EQ(kept, nullptr);
    EXPECT_TRUE(exception_reserve_held()) << "operator new[](size, nothrow)";
    kept = ::operator new(too_large, page, std::nothrow);
    EXPECT_EQ(kept, nullptr);
    EXPECT_TRUE(exception_reserve_held()) << "operator new(size, alignment, nothrow)";
    kept = ::operator new[](too_large, page, std::nothrow);
    EXPECT_EQ(kept, nullptr);
    EXPECT_TRUE(exception_reserve_held()) << "operator new[](size, alignment, nothrow)";
    const std::size_t volatile elements = too_large;  // a count known only at run time
    kept = new (std::nothrow) char[elements];
    EXPECT_EQ(kept, nullptr);
    EXPECT_TRUE(exception_reserve_held()) << "new (std::nothrow) char[]";
}

// Those that succeed give memory that the usual deletes take back.
TEST_F(with_reserve, nothrow_allocations_that_succeed_are_usual_memory)
{
    char* const plain = static_cast<char*>(::operator new(100, std::nothrow));
    ASSERT_NE(plain, nullptr);
    plain[99] = 1;
    ::operator delete(plain);
    auto* const aligned = static_cast<unsigned char*>(::operator new(128 * 1024, page, std::nothrow));
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned) % 4096, 0u);
    aligned[128 * 1024 - 1] = 1;
    ::operator delete(aligned, page);
    int* const array = new (std::nothrow) int[1000]();
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array[999], 0);
    delete[] array;
    EXPECT_TRUE(exception_reserve_held());
}

// An allocation that throws gives it back, for the exception and whoever
// catches it; the failure once survived, it is taken again.
TEST_F(with_reserve, failed_allocation_that_throws_gives_it_back_until_it_is_renewed)
{
    FAILING_ALLOCATIONS_NEEDED();
    EXPECT_THROW(kept = ::operator new(too_large), std::bad_alloc);
    EXPECT_FALSE(exception_reserve_held());
    renew_exception_reserve();
    EXPECT_TRUE(exception_reserve_held());
    EXPECT_THROW(kept = ::operator new(too_large, page), std::bad_alloc);
    EXPECT_FALSE(exception_reserve_held());
    renew_exception_reserve();
    EXPECT_TRUE(exception_reserve_held());
}

}  // namespace
