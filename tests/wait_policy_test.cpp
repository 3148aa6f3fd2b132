// How each wait of the run is made, worked out by hand: waits spin only
// where there is a processor for every thread of the run, the walk's among
// them; an idle worker spins only as the one spinner; where waits do not
// spin, the walk that waits for a listing gives its processor away.
#include "scheduling/wait_policy.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct wait_case {
    const char* what;
    waiter who;
    wait_situation now;
    wait_way expected;
};

void PrintTo(const wait_case& c, std::ostream* out) { *out << c.what; }

class wait_cases : public testing::TestWithParam<wait_case> {};

TEST_P(wait_cases, are_made_as_the_machine_allows)
{
    const wait_case& c = GetParam();
    EXPECT_EQ(static_cast<int>(choose_wait(c.who, c.now)), static_cast<int>(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    wait_policy, wait_cases,
    testing::Values(
        wait_case{
            "15 processors, 14 threads all busy: the walk spins", waiter::caller_for_job, {15, 14, 0}, wait_way::spin},
        wait_case{"15 processors, 15 threads: no spin anywhere", waiter::caller_for_job, {15, 15, 0}, wait_way::sleep},
        wait_case{"two processors, two threads: the walk sleeps", waiter::caller_for_job, {2, 2, 0}, wait_way::sleep},
        wait_case{
            "three processors, two threads busy: the walk spins", waiter::caller_for_job, {3, 2, 0}, wait_way::spin},
        wait_case{"one processor: the walk sleeps", waiter::caller_for_job, {1, 1, 0}, wait_way::sleep},
        wait_case{
            "15 processors: the walk spins for a listing", waiter::caller_for_listing, {15, 14, 0}, wait_way::spin},
        wait_case{"two processors: the walk gives its processor to the lister",
                  waiter::caller_for_listing,
                  {2, 2, 0},
                  wait_way::yield},
        wait_case{"15 processors, 13 busy, the one spinner: a processor beside them",
                  waiter::idle_worker,
                  {15, 14, 1},
                  wait_way::spin},
        wait_case{"15 processors, a second spinner sleeps", waiter::idle_worker, {15, 14, 2}, wait_way::sleep},
        wait_case{"four processors, three threads, two busy: the spinner fits",
                  waiter::idle_worker,
                  {4, 3, 1},
                  wait_way::spin},
        wait_case{
            "two processors, two threads: an idle worker sleeps", waiter::idle_worker, {2, 2, 1}, wait_way::sleep},
        wait_case{"16 processors, 8 threads, 7 busy: room for the spinner",
                  waiter::idle_worker,
                  {16, 8, 1},
                  wait_way::spin}));

}  // namespace
