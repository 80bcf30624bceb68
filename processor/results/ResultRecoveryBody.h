#pragma once

#include "cloud/ResultRecovery.h"

namespace teqo
{
// The clock and the pauses of a recovery thread. The default reads the high-resolution counter
// and waits on the thread's wait event; tests pass their own so that retries take no real time.
struct RecoveryClock
{
    std::function<double()> nowMilliseconds;
    std::function<void (int milliseconds)> pause;
};

// Receives the recovery's outcome on the recovery thread; the processor posts it to the message
// thread. Never called when the thread was asked to exit.
using RecoveryCompletion = std::function<void (std::shared_ptr<ProcessedResultRecoveryRequest>,
                                               std::shared_ptr<RecoveredProcessedFile>, const juce::String& message)>;

// The body of a recovery thread: waits for a download slot, checks the source, fetches the
// result with up to three attempts, fits it to the clip and writes it as a new "Recovered-" WAV
// file, then hands the outcome to `complete`. The clock is optional. Recovery thread.
void recoverCompletedFile (juce::Thread& thread, ProcessedResultRecoveryRequest request, const RecoveryExchange& exchange,
                           const RecoveryCompletion& complete, RecoveryClock clock = {});
} // namespace teqo
