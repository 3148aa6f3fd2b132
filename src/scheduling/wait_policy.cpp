#include "wait_policy.h"

wait_way choose_wait(waiter who, const wait_situation& now)
{
    // On two processors and three threads, a spinner took the processor of
    // the thread it waited for, and of the kernel's workers that open files
    // for the ring.
    const bool may_spin = waits_may_spin(now.processors, now.threads);
    switch (who) {
    case waiter::caller_for_job:
        // With a processor for every thread, one is left beside the busy
        // workers, whatever they are doing.
        return may_spin ? wait_way::spin : wait_way::sleep;
    case waiter::caller_for_listing:
        // A lister that has not begun to read within the wait may have lost
        // its processor: where waits do not spin, the walk gives it its own.
        return may_spin ? wait_way::spin : wait_way::yield;
    case waiter::idle_worker:
        // One spinner at most: with a processor for every thread, the one
        // spinner always has one beside the walk and the busy workers, and
        // more spinners would take the processors of threads that come back
        // with work.
        return may_spin && now.spinning_workers == 1 ? wait_way::spin : wait_way::sleep;
    }
    return wait_way::sleep;
}
