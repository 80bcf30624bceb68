#include "utilities/RecursivePriorityMutex.h"

#include <juce_core/juce_core.h>

namespace teqo
{
RecursivePriorityMutex::RecursivePriorityMutex (Rank rankToUse)
    : rank (rankToUse)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init (&attributes);
    pthread_mutexattr_settype (&attributes, PTHREAD_MUTEX_RECURSIVE);
    [[maybe_unused]] const auto protocolResult = pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_INHERIT);
    jassert (protocolResult == 0);
    [[maybe_unused]] const auto initResult = pthread_mutex_init (&mutex, &attributes);
    jassert (initResult == 0);
    pthread_mutexattr_destroy (&attributes);
}

RecursivePriorityMutex::~RecursivePriorityMutex()
{
    pthread_mutex_destroy (&mutex);
}

void RecursivePriorityMutex::lock()
{
    [[maybe_unused]] const auto result = pthread_mutex_lock (&mutex);
    jassert (result == 0);
    lockOrder::noteAcquired (this, rank);
}

bool RecursivePriorityMutex::try_lock()
{
    if (pthread_mutex_trylock (&mutex) != 0)
        return false;

    lockOrder::noteAcquired (this, rank);
    return true;
}

void RecursivePriorityMutex::unlock()
{
    lockOrder::noteReleased (this, rank);
    [[maybe_unused]] const auto result = pthread_mutex_unlock (&mutex);
    jassert (result == 0);
}
} // namespace teqo
