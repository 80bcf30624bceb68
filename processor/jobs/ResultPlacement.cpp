#include "processor/jobs/ResultPlacement.h"

#include "account/ServiceErrors.h"
#include "cloud/AsyncJobClient.h"
#include "processor/capture/TakeFiles.h"
#include "utilities/AtomicFile.h"

namespace teqo
{
bool isResultAudioReply (const JobHttpReply& reply)
{
    return reply.status == 200 && reply.headers["Content-Type"].containsIgnoreCase ("application/octet-stream");
}

juce::String resultFailureMessage (const JobHttpReply& reply)
{
    if (reply.status == 0)
        return resultText::connectionFailed;

    return publicErrorMessage (reply.json(), jobClientText::processingFailed);
}

juce::File keepResultOfClosedProcessor (const juce::MemoryBlock& body, const juce::File& productFolder, juce::Time localTime)
{
    if (body.isEmpty() || productFolder.existsAsFile())
        return {};

    const auto folder = productFolder.getChildFile ("Processed");

    if ((! productFolder.isDirectory() && ! productFolder.createDirectory()) || (! folder.isDirectory() && ! folder.createDirectory()))
        return {};

    const auto file = nonexistentChildFile (folder, "Teqo_Processed_Recovered_" + localTime.formatted ("%Y-%m-%d_%H-%M-%S"), ".wav");

    if (! writeFileAtomically (file, body).wasOk())
        return {};

    return file;
}
} // namespace teqo
