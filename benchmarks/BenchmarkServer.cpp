// A fake service for benchmarks that compare the transport with other HTTPS clients: serves the
// benchmarked route on 127.0.0.1 until its standard input closes. Prints one line first: the
// base URL and the PEM file of the CA that issued its certificate.
#include "benchmarks/BenchmarkService.h"

#include <iostream>
#include <string>

int main()
{
    teqo::test::FakeService service;
    teqo::benchmark::scriptInfoRoute (service);

    std::cout << service.baseUrl() << ' ' << service.caFile().getFullPathName() << std::endl;

    for (std::string line; std::getline (std::cin, line);)
    {
    }

    return 0;
}
