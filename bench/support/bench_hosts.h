// Host descriptions the benchmarks run on: the software adapter's JSON for
// a host of two-port adapters (of the 7330 family unless another is named). Written here once, so that every
// benchmark of a "32-port host" measures the same host.
#ifndef NARL_BENCH_SUPPORT_BENCH_HOSTS_H
#define NARL_BENCH_SUPPORT_BENCH_HOSTS_H

#include <cstdio>
#include <string>

namespace benchsupport {

// ports / 2 adapters of the family with two ports each; the serials are the
// prefix and the adapter's number (CMDB0000, CMDB0001, ...).
inline std::string twoPortAdapterHost(int ports, const char *serialPrefix,
                                      const char *family = "7330") {
    std::string json = R"({"adapters": [)";
    for (int a = 0; a < ports / 2; ++a) {
        char item[192];
        std::snprintf(item, sizeof item,
                      R"(%s{"family": "%s", "serial": "%s%04d", "ports": [{}, {}]})",
                      a == 0 ? "" : ",", family, serialPrefix, a);
        json += item;
    }
    return json + "]}";
}

}  // namespace benchsupport

#endif  // NARL_BENCH_SUPPORT_BENCH_HOSTS_H
