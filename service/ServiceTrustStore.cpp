#include "service/ServiceTrustStore.h"

#include <curl/curl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>


namespace teqo
{
namespace
{
struct CertificatesRelease
{
    void operator() (STACK_OF (X509)* certificates) const { sk_X509_pop_free (certificates, X509_free); }
};

using Certificates = std::unique_ptr<STACK_OF (X509), CertificatesRelease>;

// Every certificate of the PEM file, or none when it cannot be read.
Certificates readCertificates (const juce::String& path)
{
    Certificates certificates (sk_X509_new_null());
    if (certificates == nullptr || path.isEmpty())
        return certificates;

    const TrustStoreReference scratch (X509_STORE_new());
    if (scratch == nullptr || X509_STORE_load_file (scratch.get(), path.toRawUTF8()) != 1)
        return certificates;

    auto* objects = X509_STORE_get0_objects (scratch.get());
    for (int i = 0; i < sk_X509_OBJECT_num (objects); ++i)
        if (auto* certificate = X509_OBJECT_get0_X509 (sk_X509_OBJECT_value (objects, i)))
            if (X509_up_ref (certificate) == 1 && sk_X509_push (certificates.get(), certificate) == 0)
                X509_free (certificate);

    return certificates;
}

// The CA bundle that libcurl itself would trust on this system.
juce::String systemBundlePath()
{
    juce::String path;
    if (auto* easy = curl_easy_init())
    {
        char* compiledIn = nullptr;
        if (curl_easy_getinfo (easy, CURLINFO_CAINFO, &compiledIn) == CURLE_OK && compiledIn != nullptr)
            path = juce::String::fromUTF8 (compiledIn);
        curl_easy_cleanup (easy);
    }
    return path.isNotEmpty() ? path : juce::String::fromUTF8 (X509_get_default_cert_file());
}

// Kept for the life of the process, like the connections that use them.
const Certificates& systemCertificates()
{
    static const auto* certificates = new Certificates (readCertificates (systemBundlePath()));
    return *certificates;
}
} // namespace

TrustStoreReference buildServiceTrustStore (const juce::String& extraCaPath)
{
    const auto& system = systemCertificates();
    TrustStoreReference store (X509_STORE_new());
    if (store == nullptr)
        return store;

    for (int i = 0; i < sk_X509_num (system.get()); ++i)
        X509_STORE_add_cert (store.get(), sk_X509_value (system.get(), i));

    if (extraCaPath.isNotEmpty())
    {
        const auto extra = readCertificates (juce::File::isAbsolutePath (extraCaPath)
                                                 ? extraCaPath
                                                 : juce::File::getCurrentWorkingDirectory().getChildFile (extraCaPath).getFullPathName());
        for (int i = 0; i < sk_X509_num (extra.get()); ++i)
            X509_STORE_add_cert (store.get(), sk_X509_value (extra.get(), i));
    }

    // As libcurl sets its own stores: an intermediate in the store may anchor a chain.
    X509_STORE_set_flags (store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    return store;
}

void TrustStoreRelease::operator() (X509_STORE* store) const
{
    X509_STORE_free (store);
}
} // namespace teqo
