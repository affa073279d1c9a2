// The class cache. All of it can be made again from the dictionaries, so nothing in it may cost a class or an object.
#include "System/Fuzz/FuzzTarget.h"
#include "System/Fuzz/SampleRoot.h"

namespace {

constexpr const char* kCachePath = "/c/zo-rt/system/config3.hwd";

class CacheFileTarget final : public FuzzTarget {
public:
    FuzzInputs Seeds() override {
        m_Root.Restore();
        const std::string cache = m_Root.Read(kCachePath);
        return {{"sample", cache},
                {"twice", cache + cache},
                {"foreign", "; comment\r\n[other]\r\nkey = 'a \"b\"' ; c\r\nbare\r\n" + cache}};
    }

    void Run(std::string_view input) override {
        m_Root.Restore();
        m_Root.Write(kCachePath, std::string(input));
        ExpectSame(Dump(*OpenStore()), m_Root.SampleDump(), "a bad cache loses nothing");
        ExpectSame(Dump(*OpenStore()), m_Root.SampleDump(), "the cache that replaces it loses nothing");
    }

private:
    SampleRoot m_Root;
};

}  // namespace

std::unique_ptr<FuzzTarget> MakeCacheFileTarget() {
    return std::make_unique<CacheFileTarget>();
}
