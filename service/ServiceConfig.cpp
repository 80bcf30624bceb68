#include "service/ServiceConfig.h"

#include <cstdlib>

#if JUCE_LINUX || JUCE_BSD
 #include <sys/utsname.h>
#endif

namespace teqo
{
namespace
{
constexpr const char* defaultApiBaseUrl = "https://api.teqo.app";
constexpr const char* defaultWebBaseUrl = "https://teqo.app";
constexpr const char* supportEmail = "support@teqo.app";

juce::String environmentValue (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? juce::String::fromUTF8 (value).trim() : juce::String();
}

juce::String withoutTrailingSlashes (juce::String url)
{
    while (url.endsWithChar ('/'))
        url = url.dropLastCharacters (1);
    return url;
}

juce::String joined (const juce::String& base, const juce::String& path)
{
    if (path.isEmpty())
        return base;
    return path.startsWithChar ('/') ? base + path : base + "/" + path;
}

#if ! JUCE_MAC
// "NAME VERSION_ID" from os-release, e.g. "Debian GNU/Linux 12"; empty when unreadable.
juce::String distributionName()
{
    for (const auto* path : { "/etc/os-release", "/usr/lib/os-release" })
    {
        juce::StringArray lines;
        juce::File (path).readLines (lines);
        juce::String name, version;

        for (const auto& line : lines)
        {
            const auto key = line.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto value = line.fromFirstOccurrenceOf ("=", false, false).trim().unquoted();
            if (key == "NAME")
                name = value;
            else if (key == "VERSION_ID")
                version = value;
        }

        if (name.isNotEmpty())
            return version.isNotEmpty() ? name + " " + version : name;
    }
    return {};
}
#endif
} // namespace

juce::String serviceApiBaseUrl()
{
    const auto value = environmentValue ("TEQO_API_URL");
    return withoutTrailingSlashes (value.isNotEmpty() ? value : juce::String (defaultApiBaseUrl));
}

juce::String serviceWebBaseUrl()
{
    const auto value = environmentValue ("TEQO_WEB_URL");
    return withoutTrailingSlashes (value.isNotEmpty() ? value : juce::String (defaultWebBaseUrl));
}

juce::String serviceApiUrl (const juce::String& path)
{
    return joined (serviceApiBaseUrl(), path);
}

juce::String serviceWebUrl (const juce::String& path)
{
    return joined (serviceWebBaseUrl(), path);
}

juce::String serviceExtraCaFile()
{
    return environmentValue ("TEQO_CA_FILE");
}

juce::String serviceSupportEmail()
{
    return supportEmail;
}

juce::String clientVersion()
{
    return "2.0.3";
}

juce::String clientOperatingSystem()
{
    // Computed once: the answer cannot change while the process runs.
    static const juce::String name = []
    {
#if JUCE_MAC
        return juce::SystemStats::getOperatingSystemName();
#else
        if (auto distribution = distributionName(); distribution.isNotEmpty())
            return distribution;
 #if JUCE_LINUX || JUCE_BSD
        utsname info {};
        if (uname (&info) == 0)
            return juce::String::fromUTF8 (info.sysname) + " " + juce::String::fromUTF8 (info.release);
 #endif
        return juce::SystemStats::getOperatingSystemName();
#endif
    }();
    return name;
}

juce::String clientUserAgent()
{
    return "TEQO/" + clientVersion() + " (" + clientOperatingSystem() + ")";
}

bool isServiceUuid (const juce::String& text)
{
    if (text.length() != 36)
        return false;

    // Walked once: indexing a UTF-8 text counts from its start at every step.
    auto c = text.getCharPointer();

    for (int i = 0; i < 36; ++i, ++c)
    {
        if (i == 8 || i == 13 || i == 18 || i == 23)
        {
            if (*c != '-')
                return false;
        }
        else if (juce::CharacterFunctions::getHexDigitValue (*c) < 0)
        {
            return false;
        }
    }
    return true;
}
} // namespace teqo
