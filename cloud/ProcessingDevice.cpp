#include "cloud/ProcessingDevice.h"

#include "service/ServiceConfig.h"
#include "service/ServiceTransport.h"
#include "utilities/NamedProcessLock.h"
#include "utilities/PrivateFile.h"

namespace teqo
{
namespace
{
constexpr int tokenLength = 64;

juce::String trimmedFileText (const juce::File& file)
{
    // A folder or unreadable file reads as empty.
    return file.existsAsFile() ? file.loadFileAsString().trim() : juce::String();
}

bool writePrivateText (const juce::File& target, const juce::String& text)
{
    const auto utf8 = text.toStdString();
    return replacePrivateFile (target, juce::MemoryBlock (utf8.data(), utf8.size()));
}
} // namespace

juce::File processingDeviceFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Teqo")
        .getChildFile ("processing-device-v1.dat");
}

bool isProcessingDeviceToken (const juce::String& text)
{
    return text.length() == tokenLength && text.containsOnly ("0123456789abcdefABCDEF");
}

juce::String processingDeviceToken()
{
    auto text = trimmedFileText (processingDeviceFile());
    return isProcessingDeviceToken (text) ? text : juce::String();
}

juce::String processingDeviceHeaderLine (const juce::String& token)
{
    if (token.isEmpty())
        return {};

    return juce::String (serviceHeader::processingDevice) + ": " + token + "\r\n";
}

bool saveProcessingDevice (const juce::String& token, int lockTimeoutMs, const ProcessingDeviceStop& shouldStop)
{
    const auto trimmed = token.trim();

    if (! isProcessingDeviceToken (trimmed))
        return false;

    const ScopedNamedProcessLock lock (processingDeviceLockName, lockTimeoutMs, shouldStop);
    return lock.isLocked() && writePrivateText (processingDeviceFile(), trimmed);
}

juce::String registerProcessingDevice (const std::function<juce::String()>& issueToken, int lockTimeoutMs,
                                       const ProcessingDeviceStop& shouldStop)
{
    const ScopedNamedProcessLock lock (processingDeviceLockName, lockTimeoutMs, shouldStop);

    // Another process is changing the file: use what it holds now rather than racing it.
    if (! lock.isLocked())
        return processingDeviceToken();

    if (auto existing = processingDeviceToken(); existing.isNotEmpty())
        return existing;

    const auto issued = issueToken != nullptr ? issueToken().trim() : juce::String();

    if (! isProcessingDeviceToken (issued) || ! writePrivateText (processingDeviceFile(), issued))
        return {};

    return issued;
}

bool forgetProcessingDevice (const juce::String& rejectedToken, int lockTimeoutMs, const ProcessingDeviceStop& shouldStop)
{
    if (rejectedToken.isEmpty())
        return false;

    const ScopedNamedProcessLock lock (processingDeviceLockName, lockTimeoutMs, shouldStop);

    if (! lock.isLocked() || processingDeviceToken() != rejectedToken)
        return false;

    return processingDeviceFile().deleteFile();
}
} // namespace teqo
