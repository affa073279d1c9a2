/*
 * Finds an Ethernet address by walking the host's interface list in the order that getifaddrs()
 * gives.
 */
#include "Kernel/Network.h"

#include <ifaddrs.h>
#include <net/ethernet.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>

#include <algorithm>
#include <memory>

#include "Kernel/Failure.h"

STATUS sysEnetAddrGet(int unit, uint8_t* address) {
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0) return ERROR;
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> interfaces(first, freeifaddrs);

    for (const ifaddrs* entry = first; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        // The type is tested first, so only Ethernet entries lower the count: unit 1 passes over
        // one of them and takes the next.
        if (link->sll_hatype != ARPHRD_ETHER || unit-- != 0) continue;
        std::copy_n(link->sll_addr, ETHER_ADDR_LEN, address);
        return OK;
    }
    return Failure(ENODEV);
}
