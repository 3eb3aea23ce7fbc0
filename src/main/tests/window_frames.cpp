// Records what a window shows, picture by picture, for the program tests that judge the order of the
// pictures a user saw (xwd, import and the like take a tenth of a second or more for one grab, and a
// picture the screen shows for one refresh falls between two of theirs): the window's picture is read
// (XGetImage) again and again, as fast as the server gives it, and each one that differs from the one
// before is a frame: written at a quarter of the window's width and height as FOLDER/NNNNN.ppm, for
// someone to look at, and measured in one line on the standard output:
//   <number> <milliseconds since the start> <bar> <orange> <red box>
// over the parts of a match's view in the window's 1280 x 720 picture (scaled to the window's size):
// - bar: the share of near-white pixels (every channel above 0.6) in the HUD's bar of the player's hit
//   points (240 x 40 at 0, 56): lit while the player has a vehicle, under the translucent tint of a
//   blast too (white under 96 of 255 of the tint is (255, 207, 171));
// - orange: the share of the whole window of the hue of the destruction's tint (255, 128, 32), which a
//   blast puts over every view: red above 0.45, green between 0.3 and 0.75 of it, blue below 0.35 of
//   it. The translucent tint over the level's green ground keeps green near red, over its black sky a
//   red below 0.4: neither counts;
// - red box: the bounding box, in window pixels (x0 y0 x1 y1, or "-" when there is none), of the
//   player's vehicle's red (red above 0.55, green and blue below 0.3) between the HUD's corners
//   (x 200 to 1079, the whole height).
// Runs for SECONDS, or until SIGTERM or SIGINT; a picture the server cannot give (the window unmapped
// or gone) is skipped.
// Usage: window_frames <window id> <folder> <seconds>; exits 0, or 2 on bad arguments, no display or
// a folder it cannot write in.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

std::atomic<bool> g_stop{false};

void on_signal(int) { g_stop = true; }

int on_x_error(Display*, XErrorEvent*) { return 0; }

struct Rgb {
    float r, g, b;
};

// A part of the 1280 x 720 picture, in its pixels.
struct Part {
    int x0, y0, x1, y1;  // x1, y1 past the end
};

constexpr Part kBar{0, 56, 240, 96};
constexpr Part kVehicleSpan{200, 0, 1080, 720};

bool near_white(const Rgb& c) { return std::min({c.r, c.g, c.b}) > 0.6f; }
bool tint_orange(const Rgb& c) { return c.r > 0.45f && c.g > 0.3f * c.r && c.g < 0.75f * c.r && c.b < 0.35f * c.r; }
bool vehicle_red(const Rgb& c) { return c.r > 0.55f && c.g < 0.3f && c.b < 0.3f; }

struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    const Rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The picture's pixels from an image of any 24- or 32-bit visual, through its channel masks.
Picture read_picture(XImage* image) {
    Picture p;
    p.width = image->width;
    p.height = image->height;
    p.pixels.resize(static_cast<size_t>(p.width) * p.height);
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        if (mask == 0) return 0.0f;
        int shift = 0;
        while (((mask >> shift) & 1) == 0) shift++;
        return static_cast<float>((pixel & mask) >> shift) / static_cast<float>(mask >> shift);
    };
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) {
            const unsigned long pixel = XGetPixel(image, x, y);
            p.pixels[static_cast<size_t>(y) * p.width + x] = {
                channel(pixel, image->red_mask), channel(pixel, image->green_mask), channel(pixel, image->blue_mask)};
        }
    return p;
}

// A part of the 1280 x 720 picture in this picture's pixels.
Part scaled(const Part& part, const Picture& p) {
    return {part.x0 * p.width / 1280, part.y0 * p.height / 720, part.x1 * p.width / 1280, part.y1 * p.height / 720};
}

template <typename Test>
double share(const Picture& p, const Part& part, Test test) {
    const Part s = scaled(part, p);
    long count = 0, total = 0;
    for (int y = s.y0; y < s.y1; y++)
        for (int x = s.x0; x < s.x1; x++) {
            total++;
            if (test(p.at(x, y))) count++;
        }
    return total != 0 ? static_cast<double>(count) / static_cast<double>(total) : 0.0;
}

std::string red_box(const Picture& p) {
    const Part s = scaled(kVehicleSpan, p);
    int x0 = p.width, y0 = p.height, x1 = -1, y1 = -1;
    for (int y = s.y0; y < s.y1; y++)
        for (int x = s.x0; x < s.x1; x++)
            if (vehicle_red(p.at(x, y))) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return "-";
    // In the 1280 x 720 picture's pixels, whatever the window's size.
    const auto wx = [&](int x) { return x * 1280 / p.width; };
    const auto wy = [&](int y) { return y * 720 / p.height; };
    return std::to_string(wx(x0)) + " " + std::to_string(wy(y0)) + " " + std::to_string(wx(x1)) + " " +
           std::to_string(wy(y1));
}

// A quarter of the width and height, each pixel the mean of its 4 x 4 block, as 8-bit RGB.
std::vector<uint8_t> quarter(const Picture& p, int& width, int& height) {
    width = p.width / 4;
    height = p.height / 4;
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            float sum[3] = {0, 0, 0};
            for (int dy = 0; dy < 4; dy++)
                for (int dx = 0; dx < 4; dx++) {
                    const Rgb& c = p.at(x * 4 + dx, y * 4 + dy);
                    sum[0] += c.r;
                    sum[1] += c.g;
                    sum[2] += c.b;
                }
            for (int k = 0; k < 3; k++)
                out[(static_cast<size_t>(y) * width + x) * 3 + k] =
                    static_cast<uint8_t>(sum[k] / 16.0f * 255.0f + 0.5f);
        }
    return out;
}

bool write_ppm(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    const bool written = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <window id> <folder> <seconds>\n", argv[0]);
        return 2;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const std::string folder = argv[2];
    const double seconds = std::strtod(argv[3], nullptr);
    Display* display = XOpenDisplay(nullptr);
    if (window == 0 || display == nullptr || !(seconds > 0)) {
        std::fprintf(stderr, "window_frames: no window, no display or no time to record\n");
        return 2;
    }
    XSetErrorHandler(on_x_error);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::vector<uint8_t> last;
    int number = 0;
    long grabs = 0;
    while (!g_stop) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (elapsed >= seconds) break;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable ||
            attributes.width < 4 || attributes.height < 4) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        grabs++;
        const Picture picture = read_picture(image);
        XDestroyImage(image);
        int width = 0, height = 0;
        std::vector<uint8_t> small = quarter(picture, width, height);
        if (small == last) continue;
        char name[32];
        std::snprintf(name, sizeof(name), "/%05d.ppm", number);
        if (!write_ppm(folder + name, small, width, height)) {
            std::fprintf(stderr, "window_frames: cannot write in %s\n", folder.c_str());
            return 2;
        }
        std::printf(
            "%d %lld %.4f %.4f %s\n", number,
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()),
            share(picture, kBar, near_white), share(picture, {0, 0, 1280, 720}, tint_orange), red_box(picture).c_str());
        last = std::move(small);
        number++;
    }
    std::fprintf(stderr, "window_frames: %d frames in %ld grabs over %.1f s\n", number, grabs,
                 std::chrono::duration<double>(Clock::now() - start).count());
    XCloseDisplay(display);
    return 0;
}
