// corvel-uiroad-keys: presses keys on the X server's keyboard as a person does, through the XTEST
// extension, so that they reach whichever window holds the keyboard. Each step names an X key symbol
// in hexadecimal: tap:ff09 presses and releases Tab, down:ffe3 and up:ffe3 hold and let go of Control.
// A symbol that the keyboard map has only on its shifted level is typed with Shift held.
//   corvel-uiroad-keys <step>...   exit status 0 when every step was sent and the server took them
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

constexpr xcb_keysym_t kShiftLeft = 0xffe1;

struct Key {
    xcb_keycode_t code = 0;
    bool shifted = false;
};

class KeyboardMap {
public:
    explicit KeyboardMap(xcb_connection_t* connection) {
        const xcb_setup_t* const setup = xcb_get_setup(connection);
        first_ = setup->min_keycode;
        const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        reply_.reset(xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, first_, count), nullptr));
    }

    // The key that gives `symbol`, unshifted where the map has it so.
    std::optional<Key> find(xcb_keysym_t symbol) const {
        if (!reply_) {
            return std::nullopt;
        }
        const xcb_keysym_t* const symbols = xcb_get_keyboard_mapping_keysyms(reply_.get());
        const int perCode = reply_->keysyms_per_keycode;
        const int codes = perCode > 0 ? xcb_get_keyboard_mapping_keysyms_length(reply_.get()) / perCode : 0;
        for (const bool shifted : {false, true}) {
            const int column = shifted ? 1 : 0;
            if (column >= perCode) {
                break;
            }
            for (int index = 0; index < codes; ++index) {
                if (symbols[index * perCode + column] == symbol) {
                    return Key{static_cast<xcb_keycode_t>(first_ + index), shifted};
                }
            }
        }
        return std::nullopt;
    }

private:
    xcb_keycode_t first_ = 0;
    Reply<xcb_get_keyboard_mapping_reply_t> reply_;
};

void send(xcb_connection_t* connection, uint8_t type, xcb_keycode_t code) {
    xcb_test_fake_input(connection, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

bool step(xcb_connection_t* connection, const KeyboardMap& map, const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    const std::string action = text.substr(0, colon);
    char* end = nullptr;
    const auto symbol = static_cast<xcb_keysym_t>(std::strtoul(text.c_str() + colon + 1, &end, 16));
    if (end == text.c_str() + colon + 1 || *end != '\0') {
        return false;
    }
    const std::optional<Key> key = map.find(symbol);
    const std::optional<Key> shift = map.find(kShiftLeft);
    if (!key || (key->shifted && !shift)) {
        std::fprintf(stderr, "corvel-uiroad-keys: no key gives the symbol 0x%x\n", symbol);
        return false;
    }
    const bool press = action == "tap" || action == "down";
    const bool release = action == "tap" || action == "up";
    if (!press && !release) {
        return false;
    }
    if (key->shifted && press) {
        send(connection, XCB_KEY_PRESS, shift->code);
    }
    if (press) {
        send(connection, XCB_KEY_PRESS, key->code);
    }
    if (release) {
        send(connection, XCB_KEY_RELEASE, key->code);
    }
    if (key->shifted && release) {
        send(connection, XCB_KEY_RELEASE, shift->code);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvel-uiroad-keys tap:<keysym>|down:<keysym>|up:<keysym>...\n");
        return 2;
    }
    xcb_connection_t* const connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "corvel-uiroad-keys: no X server\n");
        xcb_disconnect(connection);
        return 1;
    }
    const KeyboardMap map(connection);
    int status = 0;
    for (int index = 1; index < argc && status == 0; ++index) {
        if (!step(connection, map, argv[index])) {
            std::fprintf(stderr, "corvel-uiroad-keys: cannot send %s\n", argv[index]);
            status = 2;
        }
    }
    // A round trip: the server has taken every key before the caller looks at what they did.
    const Reply<xcb_get_input_focus_reply_t> synced(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!synced && status == 0) {
        status = 1;
    }
    xcb_disconnect(connection);
    return status;
}
