// Like the tests, the benchmarks point the link at ports of their own before any processor
// exists, so that none of the processors they create greets an assistant running on this machine.
#include "helpers/PortsEssai.h"

#include <benchmark/benchmark.h>

int main (int argc, char** argv)
{
    essai::reserverPortsEssai();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
