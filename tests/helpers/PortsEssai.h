#pragma once

namespace essai
{

// Points "MELVORN_PORT_ESSAI" at seven free ports, so that no test ever reaches a real assistant
// on this machine. The link reads the variable once per process: the test main calls this first.
void reserverPortsEssai();

} // namespace essai
