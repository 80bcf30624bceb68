#pragma once

#include <juce_core/juce_core.h>

#include <openssl/types.h>

#include <memory>

namespace teqo
{
// Gives back one reference to a trust store.
struct TrustStoreRelease
{
    void operator() (X509_STORE* store) const;
};

// A counted reference to a trust store; each TLS context that uses the store takes its own.
using TrustStoreReference = std::unique_ptr<X509_STORE, TrustStoreRelease>;

// Builds the certificates a service connection trusts: the system's CA certificates plus, when
// the path is not empty, those of the extra PEM file (added, never replacing the system's). The
// system's certificates are parsed once per process; the transport builds one store per extra
// path and shares it with every connection, so that a new connection costs its handshake and no
// bundle parse. An extra file that cannot be read, or holds no certificate, leaves the system's
// trust alone. Null only when the TLS library cannot build a store at all. Any thread.
TrustStoreReference buildServiceTrustStore (const juce::String& extraCaPath);
} // namespace teqo
