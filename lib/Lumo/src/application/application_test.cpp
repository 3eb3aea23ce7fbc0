// The renderer application's choices that need no GPU: the graphics API with its fallbacks (over fake
// back ends), the per-vendor device workarounds, the texture budget, the antialiasing the device can
// keep, and the window's refresh rates.
#include "lumo/application/application.hpp"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <SDL2/SDL_events.h>
#include <gtest/gtest.h>

#include "kiln/safe_file.hpp"
#include "lumo/presentation/application_window.hpp"

namespace Lumo {
namespace {

using namespace tessera;

// A device that makes nothing; only its description and capabilities are read.
class FakeDevice : public RenderDevice {
public:
    // Nothing in FakeInterface::createDevice fills these two in, so a device made there reports
    // whatever the two types default to. The getters hand out references to them, which stay valid
    // only as long as the device does.
    RenderDeviceDescription description;
    RenderDeviceCapabilities capabilities;

    // The create functions return an empty pointer, so this fake suits code that checks that a
    // device exists and reads its properties. Code that went on to use a created resource would
    // dereference null.
    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc&) override { return {}; }
    std::unique_ptr<RenderShader> createShader(const void*, uint64_t, const char*, RenderShaderFormat) override {
        return {};
    }
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc&) override { return {}; }
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc&) override { return {}; }
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc&) override { return {}; }
    std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc&,
                                                             const RenderPipeline*) override {
        return {};
    }
    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType) override { return {}; }
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc&) override { return {}; }
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc&) override { return {}; }
    std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc&) override {
        return {};
    }
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc&) override { return {}; }
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc&) override { return {}; }
    std::unique_ptr<RenderCommandFence> createCommandFence() override { return {}; }
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() override { return {}; }
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc&) override { return {}; }
    std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t) override { return {}; }
    // The build info passed in is left exactly as the caller had it.
    void setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo&, const RenderBottomLevelASMesh*, uint32_t, bool,
                                   bool) override {}
    void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo&, const RenderTopLevelASInstance*, uint32_t, bool,
                                bool) override {}
    void setShaderBindingTableInfo(RenderShaderBindingTableInfo&, const RenderShaderBindingGroups&,
                                   const RenderPipeline*, RenderDescriptorSet**, uint32_t) override {}
    const RenderDeviceCapabilities& getCapabilities() const override { return capabilities; }
    const RenderDeviceDescription& getDescription() const override { return description; }
    // The format is ignored: one sample per pixel is the answer for any of them.
    RenderSampleCounts getSampleCountsSupported(RenderFormat) const override { return RenderSampleCount::COUNT_1; }
};

class FakeInterface : public RenderInterface {
public:
    // The flag separates two failures: an interface that exists but yields no device, and no
    // interface at all, which FakeBackends::createInterface expresses by returning null.
    explicit FakeInterface(bool makesDevice) : makesDevice_(makesDevice) {}
    // The requested device name plays no part in the outcome. The caller owns the device, and each
    // successful call makes a new one.
    std::unique_ptr<RenderDevice> createDevice(const std::string&) override {
        if (!makesDevice_) return nullptr;
        return std::make_unique<FakeDevice>();
    }
    const std::vector<std::string>& getDeviceNames() const override { return names_; }
    const RenderInterfaceCapabilities& getCapabilities() const override { return capabilities_; }

private:
    bool makesDevice_;
    std::vector<std::string> names_;
    RenderInterfaceCapabilities capabilities_;
};

// What each API's back end can do, and the order in which interfaces were asked for.
struct FakeBackends : GraphicsBackends {
    // NoShaders: the back end is built but the shader library carries none of its shaders.
    enum class Outcome { NoInterface, NoDevice, Device, NoShaders, NotBuilt };
    // Both back ends work unless a test says otherwise, so a test sets only the outcome it wants
    // to break.
    Outcome d3d12 = Outcome::Device;
    Outcome vulkan = Outcome::Device;
    bool wine = false;
    // Holds attempts, not successes: createInterface appends before it looks at the outcome, so an
    // API that then fails is listed too.
    std::vector<GraphicsAPI> asked;

    // NoInterface and NotBuilt both give null here and differ only in what hasBackend answers.
    // NoDevice and NoShaders both give an interface whose createDevice returns null.
    std::unique_ptr<RenderInterface> createInterface(GraphicsAPI api) override {
        asked.push_back(api);
        // Any value other than D3D12 takes the Vulkan outcome, here and in the two queries below.
        // A request for an unexpected API is still visible, because its own value went into the
        // list above.
        const Outcome outcome = api == GraphicsAPI::D3D12 ? d3d12 : vulkan;
        if (outcome == Outcome::NoInterface || outcome == Outcome::NotBuilt) return nullptr;
        return std::make_unique<FakeInterface>(outcome == Outcome::Device);
    }
    bool runningUnderWine() override { return wine; }
    // Only NotBuilt counts as a missing back end. NoInterface and NoDevice answer true, so those
    // failures show up only once creation is tried.
    bool hasBackend(GraphicsAPI api) override {
        return (api == GraphicsAPI::D3D12 ? d3d12 : vulkan) != Outcome::NotBuilt;
    }
    // False for NoShaders as well as NotBuilt, so a caller can rule out an API before it asks for
    // an interface.
    bool hasShadersFor(GraphicsAPI api) override {
        const Outcome outcome = api == GraphicsAPI::D3D12 ? d3d12 : vulkan;
        return outcome != Outcome::NotBuilt && outcome != Outcome::NoShaders;
    }
    // True by default so that only the test about failing libraries has to change it.
    bool librariesLoad = true;
    bool loadDynamicLibraries() override { return librariesLoad; }
};

using Outcome = FakeBackends::Outcome;
using Result = Application::SetupResult;

// Each row sets up a FakeBackends, runs Application::chooseDevice once and compares the result,
// the APIs tried in order and the exact text on standard error.
TEST(Application, GraphicsAPIChoiceFallsBackOnlyFromAutomatic) {
    struct Case {
        const char* name;
        GraphicsAPI configured;
        Outcome d3d12;
        Outcome vulkan;
        bool wine;
        Result result;
        // Compared only when the result is Success. In the failing rows the value has no effect.
        GraphicsAPI chosen;
        std::vector<GraphicsAPI> asked;
        const char* line;  // on standard error, empty for none
    };
    using A = GraphicsAPI;
    // Two pairs of rows are easy to confuse. With Automatic, a D3D12 back end that is not built
    // leads to Vulkan silently, while one that is built without shaders prints the fallback line;
    // in both, D3D12 is missing from the list of interfaces asked for. With D3D12 chosen
    // explicitly, a missing interface gives GraphicsAPIFailed after one attempt, while a missing
    // device gives GraphicsDeviceMissing. The Metal and unknown rows expect an empty list, so they
    // must be rejected before any interface is requested.
    const Case cases[] = {
        {"automatic takes D3D12 where it works",
         A::Automatic,
         Outcome::Device,
         Outcome::Device,
         false,
         Result::Success,
         A::D3D12,
         {A::D3D12},
         ""},
        {"automatic falls back to Vulkan once",
         A::Automatic,
         Outcome::NoDevice,
         Outcome::Device,
         false,
         Result::Success,
         A::Vulkan,
         {A::D3D12, A::Vulkan},
         "Unable to initialize a D3D12 device. Falling back to Vulkan.\n"},
        {"automatic under Wine starts with Vulkan and falls back to D3D12",
         A::Automatic,
         Outcome::Device,
         Outcome::NoInterface,
         true,
         Result::Success,
         A::D3D12,
         {A::Vulkan, A::D3D12},
         "Unable to initialize a Vulkan device. Falling back to D3D12.\n"},
        {"automatic without the D3D12 back end is Vulkan, no fallback line",
         A::Automatic,
         Outcome::NotBuilt,
         Outcome::Device,
         false,
         Result::Success,
         A::Vulkan,
         {A::Vulkan},
         ""},
        {"automatic with the D3D12 back end but no DXIL falls back with the line",
         A::Automatic,
         Outcome::NoShaders,
         Outcome::Device,
         false,
         Result::Success,
         A::Vulkan,
         {A::Vulkan},
         "Unable to initialize a D3D12 device. Falling back to Vulkan.\n"},
        {"explicit D3D12 without DXIL in a build that has the back end fails",
         A::D3D12,
         Outcome::NoShaders,
         Outcome::Device,
         false,
         Result::GraphicsAPIFailed,
         A::D3D12,
         {},
         "Unable to initialize graphics API.\n"},
        {"explicit D3D12 without an interface fails",
         A::D3D12,
         Outcome::NoInterface,
         Outcome::Device,
         false,
         Result::GraphicsAPIFailed,
         A::D3D12,
         {A::D3D12},
         "Unable to initialize graphics API.\n"},
        {"explicit D3D12 in a build without its back end fails",
         A::D3D12,
         Outcome::NotBuilt,
         Outcome::Device,
         false,
         Result::GraphicsAPIFailed,
         A::D3D12,
         {},
         "Unable to initialize graphics API.\n"},
        {"explicit D3D12 without a device",
         A::D3D12,
         Outcome::NoDevice,
         Outcome::Device,
         false,
         Result::GraphicsDeviceMissing,
         A::D3D12,
         {A::D3D12},
         "Unable to find compatible graphics device.\n"},
        {"explicit Vulkan never falls back",
         A::Vulkan,
         Outcome::Device,
         Outcome::NoDevice,
         false,
         Result::GraphicsDeviceMissing,
         A::Vulkan,
         {A::Vulkan},
         "Unable to find compatible graphics device.\n"},
        {"both failing after the fallback",
         A::Automatic,
         Outcome::NoDevice,
         Outcome::NoInterface,
         false,
         Result::GraphicsAPIFailed,
         A::Vulkan,
         {A::D3D12, A::Vulkan},
         "Unable to initialize a D3D12 device. Falling back to Vulkan.\nUnable to initialize graphics API.\n"},
        {"Metal",
         A::Metal,
         Outcome::Device,
         Outcome::Device,
         false,
         Result::GraphicsAPIUnsupported,
         A::Vulkan,
         {},
         "Metal is not supported on this platform. Please select a different Graphics API.\n"},
        {"Metal under Wine",
         A::Metal,
         Outcome::Device,
         Outcome::Device,
         true,
         Result::GraphicsAPIUnsupported,
         A::Vulkan,
         {},
         "Metal is not supported on this platform. Please select a different Graphics API.\n"},
        {"an unknown value",
         static_cast<A>(7),
         Outcome::Device,
         Outcome::Device,
         false,
         Result::GraphicsAPIUnsupported,
         A::Vulkan,
         {},
         "Unknown Graphics API specified in configuration.\n"},
    };
    // The fakes are built anew for each row, so the list of requested APIs starts empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBackends backends;
        backends.d3d12 = c.d3d12;
        backends.vulkan = c.vulkan;
        backends.wine = c.wine;
        DeviceChoice choice;
        ::testing::internal::CaptureStderr();
        const Result result = Application::chooseDevice(backends, c.configured, choice);
        // Reading the captured text also ends the capture, which has to happen before the next row
        // starts another. The whole text is compared, so an extra or repeated line fails the row.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(backends.asked, c.asked);
        // The choice is examined only after a success; for a failure the test makes no demand on
        // its contents.
        if (result == Result::Success) {
            EXPECT_EQ(choice.chosen, c.chosen);
            EXPECT_NE(choice.device, nullptr);
        }
    }
}

TEST(Application, DeviceWorkaroundsByVendorAndDriver) {
    struct Case {
        const char* name;
        uint32_t vendor;
        const char* device;
        // driverVersion turns the four parts of a version into this single number, which lets the
        // rows sit exactly on either side of a limit.
        uint64_t driver;
        // The API in use and the configured one are passed separately because some workarounds
        // depend on who made the choice. Driver 30.0.14.7514 of vendor 0x10DE falls back when
        // D3D12 came from Automatic, but stays when the user configured D3D12.
        GraphicsAPI chosen;
        GraphicsAPI configured;
        bool preferHDR;
        bool fallback;
    };
    using A = GraphicsAPI;
    const Case cases[] = {
        {"Intel 31.0.101.2115 falls back even when chosen", 0x8086, "Intel Arc", driverVersion(31, 0, 101, 2115),
         A::D3D12, A::D3D12, false, true},
        {"Intel 31.0.101.2116 stays", 0x8086, "Intel Arc", driverVersion(31, 0, 101, 2116), A::D3D12, A::D3D12, false,
         false},
        {"Intel on Vulkan needs nothing", 0x8086, "Intel Arc", driverVersion(1, 0, 0, 0), A::Vulkan, A::Vulkan, false,
         false},
        {"NVIDIA old driver with automatic", 0x10DE, "GeForce", driverVersion(30, 0, 14, 7514), A::D3D12, A::Automatic,
         false, true},
        {"NVIDIA old driver chosen explicitly", 0x10DE, "GeForce", driverVersion(30, 0, 14, 7514), A::D3D12, A::D3D12,
         false, false},
        {"NVIDIA 30.0.14.7515", 0x10DE, "GeForce", driverVersion(30, 0, 14, 7515), A::D3D12, A::Automatic, false,
         false},
        {"AMD RX 90 with automatic", 0x1002, "AMD Radeon RX 9070", driverVersion(40, 0, 0, 0), A::D3D12, A::Automatic,
         false, true},
        {"AMD RX 90 new driver chosen", 0x1002, "AMD Radeon RX 9070", driverVersion(32, 0, 31041, 1005), A::D3D12,
         A::D3D12, false, false},
        {"AMD RX 90 old driver chosen", 0x1002, "AMD Radeon RX 9070", driverVersion(32, 0, 31041, 1004), A::D3D12,
         A::D3D12, false, true},
        {"AMD old driver", 0x1002, "AMD Radeon RX 580", driverVersion(24, 20, 11016, 4), A::D3D12, A::D3D12, false,
         true},
        {"AMD RX 7 preferring HDR with automatic", 0x1002, "AMD Radeon RX 7900", driverVersion(31, 0, 0, 0), A::D3D12,
         A::Automatic, true, true},
        {"AMD RX 7 preferring HDR chosen", 0x1002, "AMD Radeon(TM) RX 7600", driverVersion(31, 0, 0, 0), A::D3D12,
         A::D3D12, true, false},
        {"AMD RX 7 without HDR", 0x1002, "AMD Radeon RX 7900", driverVersion(31, 0, 0, 0), A::D3D12, A::Automatic,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderDeviceDescription description;
        description.vendor = c.vendor;
        description.name = c.device;
        description.driverVersion = c.driver;
        RenderDeviceCapabilities capabilities;
        capabilities.preferHDR = c.preferHDR;
        // A default configuration is enough, as only the fallback decision is compared here; the
        // resolve and HDR decisions have their own test.
        UserConfiguration config;
        EXPECT_EQ(
            Application::decideForDevice(description, capabilities, c.chosen, c.configured, config).fallbackToVulkan,
            c.fallback);
    }
}

TEST(Application, HardwareResolveAndHDR) {
    RenderDeviceDescription nvidia;
    nvidia.vendor = 0x10DE;
    RenderDeviceCapabilities capabilities;
    UserConfiguration config;
    // On D3D12 the limit lies between two neighbouring drivers: 32.0.15.6589 still uses hardware
    // resolve and 32.0.15.6590 does not.
    nvidia.driverVersion = driverVersion(32, 0, 15, 6589);
    EXPECT_TRUE(Application::decideForDevice(nvidia, capabilities, GraphicsAPI::D3D12, GraphicsAPI::D3D12, config)
                    .usesHardwareResolve);
    nvidia.driverVersion = driverVersion(32, 0, 15, 6590);
    EXPECT_FALSE(Application::decideForDevice(nvidia, capabilities, GraphicsAPI::D3D12, GraphicsAPI::D3D12, config)
                     .usesHardwareResolve);
    // Same device and same driver as the refusal just above, with only the API changed, so the
    // driver limit must apply to D3D12 and not to Vulkan.
    EXPECT_TRUE(Application::decideForDevice(nvidia, capabilities, GraphicsAPI::Vulkan, GraphicsAPI::Vulkan, config)
                    .usesHardwareResolve);
    // Vulkan is kept because it has just given true, so the change to false can come only from
    // this setting. The setting stays in force for the loop below, which reads only the HDR
    // decision.
    config.hardwareResolve = UserConfiguration::HardwareResolve::Disabled;
    EXPECT_FALSE(Application::decideForDevice(nvidia, capabilities, GraphicsAPI::Vulkan, GraphicsAPI::Vulkan, config)
                     .usesHardwareResolve);

    struct Case {
        UserConfiguration::InternalColorFormat format;
        bool preferHDR;
        bool hdr;
    };
    using F = UserConfiguration::InternalColorFormat;
    // High turns HDR on although the device does not prefer it, and Standard turns it off although
    // the device does. Only Automatic follows the device's preference, so it appears with both
    // values.
    for (const Case& c : {Case{F::High, false, true}, Case{F::Automatic, true, true}, Case{F::Automatic, false, false},
                          Case{F::Standard, true, false}}) {
        config.internalColorFormat = c.format;
        capabilities.preferHDR = c.preferHDR;
        EXPECT_EQ(Application::decideForDevice(nvidia, capabilities, GraphicsAPI::Vulkan, GraphicsAPI::Vulkan, config)
                      .usesHDR,
                  c.hdr);
    }
}

TEST(Application, TextureBudgetIsTwoThirdsOfVideoMemoryAtLeast512MiB) {
    // The constant is 64 bits wide because products such as 12 * 1024 * MiB do not fit in 32 bits.
    constexpr uint64_t MiB = 1ull << 20;
    // Two thirds of 600 MiB is 400 MiB, which is under the minimum, so 512 MiB is expected. The
    // two rules meet at 768 MiB.
    EXPECT_EQ(Application::textureBudget(600 * MiB), 512 * MiB);
    EXPECT_EQ(Application::textureBudget(12 * 1024 * MiB), 8 * 1024 * MiB);
    // A device that reports no video memory still gets the minimum, not a budget of zero.
    EXPECT_EQ(Application::textureBudget(0), 512 * MiB);
    EXPECT_EQ(Application::textureBudget(3 * 1024 * MiB), 2 * 1024 * MiB);
}

TEST(Application, AntialiasingNeedsACountBothFormatsShare) {
    using namespace RenderSampleCount;
    // The arguments are the wanted count and one mask of supported counts per format. Both masks
    // contain 4, so 4 is kept, although only the first contains 2.
    EXPECT_EQ(Application::supportedSampleCount(4, COUNT_1 | COUNT_2 | COUNT_4, COUNT_1 | COUNT_4), 4u);
    // The second mask lacks 4. Both masks share 2, yet the expected answer is 1: an unsupported
    // count turns antialiasing off and does not step down to the next lower one.
    EXPECT_EQ(Application::supportedSampleCount(4, COUNT_1 | COUNT_2 | COUNT_4, COUNT_1 | COUNT_2), 1u);
    EXPECT_EQ(Application::supportedSampleCount(8, COUNT_1 | COUNT_8, COUNT_1 | COUNT_8), 8u);
    EXPECT_EQ(Application::supportedSampleCount(1, COUNT_1, COUNT_1), 1u);
}

TEST(ApplicationWindow, RefreshRatesAsTheRendererCountsThem) {
    struct Case {
        uint32_t hz;
        bool interlaced;
        uint32_t rate;
    };
    // Modes one below a common rate are rounded up (59 to 60, 119 to 120, 239 to 240), while 60
    // and 144 stay as they are. An interlaced 30 counts as 60. Zero must remain zero and not
    // become 1.
    for (const Case& c : {Case{59, false, 60}, Case{30, true, 60}, Case{144, false, 144}, Case{119, false, 120},
                          Case{239, false, 240}, Case{0, false, 0}, Case{60, false, 60}}) {
        EXPECT_EQ(ApplicationWindow::refreshRateFromMode(c.hz, c.interlaced), c.rate) << c.hz;
    }
}

// Developer keys are consumed whether or not developer mode is on; other keys and events pass.
TEST(Application, DebugKeysAreConsumed) {
    // Built with an empty configuration, so developer mode is off, as the message expected below
    // confirms.
    Application app({}, {});
    // Zeroed first because the test sets only the event type and the scancode; every other field
    // keeps a defined value.
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    for (int scancode = 58; scancode <= 61; scancode++) {
        event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
        ::testing::internal::CaptureStdout();
        // True means the filter has consumed the event. Standard output is captured around the
        // call because a key may print a message.
        EXPECT_TRUE(app.sdlEventFilter(&event)) << scancode;
        const std::string out = ::testing::internal::GetCapturedStdout();
        // Only the first key's message is pinned down. For the other three the test requires just
        // that they are consumed.
        if (scancode == 58) {
            EXPECT_EQ(out, "Inspector is not available: developer mode is not enabled in the configuration.\n");
        }
    }
    // The event is still a key press here, so this shows that the scancode decides.
    event.key.keysym.scancode = SDL_SCANCODE_F5;
    EXPECT_FALSE(app.sdlEventFilter(&event));
    // Releasing F1 must pass through, so the filter has to look at the event type as well as the
    // key.
    event.type = SDL_KEYUP;
    event.key.keysym.scancode = SDL_SCANCODE_F1;
    EXPECT_FALSE(app.sdlEventFilter(&event));
}

// The set-up's calling order: a missing or broken file is written at once with the values held, and a
// file read is validated before the renderer uses it.
TEST(Application, TheConfigurationFileIsWrittenWhenMissingOrBrokenAndValidatedWhenRead) {
    // The process id keeps test processes running at the same time out of each other's folders.
    // The removal that follows clears anything left by an earlier process with the same id.
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("lumo_config_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    ApplicationPaths paths;
    paths.appDataPath = folder / "lumo";
    paths.useConfigurationFile = true;
    const std::filesystem::path file = folder / "lumo" / "lumo.json";
    {
        Application app({}, paths);
        // Removed after the application is constructed, so the folder is certainly absent when
        // loading starts. The save that follows must then create both folder levels itself.
        std::filesystem::remove_all(folder);
        EXPECT_FALSE(app.loadConfiguration());
        EXPECT_TRUE(app.saveConfiguration());
        ASSERT_TRUE(std::filesystem::exists(file));
    }
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is loaded.
        std::ofstream(file) << R"({"configuration": {"refreshRateTarget": 5000, "developerMode": true}})";
        Application app({}, paths);
        EXPECT_TRUE(app.loadConfiguration());
        // The 5000 in the file is limited to 1000 on loading. The developer mode flag from the
        // same file survives, so one value out of range does not discard the rest.
        EXPECT_EQ(app.userConfig.refreshRateTarget, 1000);
        EXPECT_TRUE(app.userConfig.developerMode);
    }
    {
        std::ofstream(file) << "{ broken";
        Application app({}, paths);
        // Set to true beforehand so that the false expected after loading proves something: a
        // failed parse resets the values held and does not leave them as they were.
        app.userConfig.developerMode = true;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(app.loadConfiguration());
        // Only the start of the message is checked, as the parser's own wording may follow it.
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("JSON parsing error: "), std::string::npos);
        EXPECT_FALSE(app.userConfig.developerMode);
    }
    {
        // A program that keeps its own settings never touches the file.
        paths.useConfigurationFile = false;
        Application app({}, paths);
        std::filesystem::remove(file);
        // With the file switched off, loading reports success although no file exists, so a caller
        // that saves after a failed load has no reason to write one. Saving reports false and must
        // not create the file.
        EXPECT_TRUE(app.loadConfiguration());
        EXPECT_FALSE(app.saveConfiguration());
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    std::filesystem::remove_all(folder);
}

TEST(Application, SetUpStopsFirstWhenTheShaderCompilersLibrariesDoNotLoad) {
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("lumo_config_libraries_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    ApplicationPaths paths;
    paths.appDataPath = folder / "lumo";
    paths.useConfigurationFile = true;
    Application app({}, paths);
    auto backends = std::make_unique<FakeBackends>();
    // Has to be set before setup runs, since loading the libraries is its first step.
    backends->librariesLoad = false;
    // Taken before the pointer is moved. Moving a unique_ptr leaves the object where it is, so the
    // reference remains valid while the application holds the back ends.
    FakeBackends& seen = *backends;
    app.backends = std::move(backends);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(app.setup(0), Result::DynamicLibrariesFailed);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Failed to load dynamic libraries. Make sure the dependencies are next to the Plugin's DLL.\n");
    // Nothing after the first step ran: no configuration written, no window, no interface asked for.
    EXPECT_FALSE(std::filesystem::exists(folder / "lumo" / "lumo.json"));
    // Read through the reference kept above, as the application now owns the fake.
    EXPECT_TRUE(seen.asked.empty());
    std::filesystem::remove_all(folder);
}

// A renderer killed while it saves its settings: the file is read back whole, old or new, never
// lost. The save runs in a child process that ends at a step of the file's replacement.
TEST(Application, ASaveCutShortKeepsTheSettingsAndTheyAreReadFromTheBackup) {
    using kiln::safe_file_testing::CommitStep;
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("lumo_config_cut_" + std::to_string(::getpid()));
    ApplicationPaths paths;
    paths.appDataPath = folder / "lumo";
    paths.useConfigurationFile = true;
    struct Case {
        const char* name;
        CommitStep step;
        // The parent saves 144 and the child then tries to save 240. Ending once the old file is
        // moved aside must give 144 on the next load; ending once the new file is in place must
        // give 240.
        int32_t expectedRate;
    };
    const Case cases[] = {
        {"killed with the old file moved aside", CommitStep::old_moved, 144},
        {"killed with the new file in place", CommitStep::new_in_place, 240},
    };
    for (const Case& c : cases) {
        // Starts each case from an empty folder, so a backup left by the previous case cannot
        // supply the settings.
        std::filesystem::remove_all(folder);
        {
            Application app({}, paths);
            // The first save, made in full by the parent, is the old state that the interrupted
            // save must not lose.
            app.userConfig.refreshRateTarget = 144;
            ASSERT_TRUE(app.saveConfiguration()) << c.name;
        }
        // Static so that the hook below can read it without a capture. The assignment is a
        // separate statement because an initializer on a static would run only for the first case.
        static CommitStep killAt;
        killAt = c.step;
        // The child gets a copy of the parent's memory, including the step to stop at. A hook
        // installed in the child therefore does not exist in the parent, whose later saves run
        // normally.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Application app({}, paths);
            app.userConfig.refreshRateTarget = 240;
            kiln::safe_file_testing::set_commit_step_hook([](CommitStep step) {
                // _exit ends the process on the spot, with no destructors, exit handlers or
                // flushing of streams, so the files stay as they were at that step. The code 42
                // tells this end from a save that ran to completion.
                if (step == killAt) _exit(42);
            });
            app.saveConfiguration();
            // Reached only if the hook did not fire. The child must end here, or it would carry on
            // with the parent's checks and the rest of the test program.
            _exit(0);
        }
        int status = 0;
        // The parent waits so that the child's file operations are over before it reads the
        // folder.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The exit code below has a meaning only if the child exited by itself and was not ended
        // by a signal.
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), 42) << c.name << ": the save never reached that step";
        // A new object knows nothing of the earlier values, so the rate checked below has to come
        // from the disk.
        Application app({}, paths);
        ::testing::internal::CaptureStderr();
        // Standard error is captured only to keep the test output quiet; its text is dropped,
        // because this loop checks just the settings.
        EXPECT_TRUE(app.loadConfiguration()) << c.name;
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(app.userConfig.refreshRateTarget, c.expectedRate) << c.name;
    }
    {
        // A file cut short by an older writer: the backup's settings are read.
        std::filesystem::remove_all(folder);
        // An output stream does not create missing folders, so they must exist before the two
        // files are written.
        std::filesystem::create_directories(folder / "lumo");
        // The text breaks off inside a key name, so it cannot be parsed and the main file yields
        // no setting.
        std::ofstream(folder / "lumo" / "lumo.json") << R"({"configuration": {"refreshRa)";
        std::ofstream(folder / "lumo" / "lumo.json.bak") << R"({"configuration": {"refreshRateTarget": 120}})";
        Application app({}, paths);
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(app.loadConfiguration());
        // The message must mention the backup, and 120 appears only in the backup file, so
        // together the two checks show where the settings came from.
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("reading its backup"), std::string::npos);
        EXPECT_EQ(app.userConfig.refreshRateTarget, 120);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace Lumo

namespace Lumo {
namespace {

TEST(ApplicationWindow, FullScreenSwitchesOnlyOnAChange) {
    ApplicationWindow window;
    std::vector<bool> asked;
    // The handler records each request it receives. It holds the vector by reference, so the
    // vector must still exist whenever the window calls it.
    window.setFullScreenHandler([&](bool fullScreen) { asked.push_back(fullScreen); });
    // A new window is not in full screen, so this call changes nothing and must not reach the
    // handler. Of the four calls only the second and the fourth are changes, which gives true and
    // then false.
    window.setFullScreen(false);
    window.setFullScreen(true);
    window.setFullScreen(true);
    window.setFullScreen(false);
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    // The window's own state must agree with the last request passed on.
    EXPECT_FALSE(window.isFullScreen());
}

}  // namespace
}  // namespace Lumo
