// corvel-uiroad-close: closes the X window of the given title as a window manager's close button
// does (a WM_DELETE_WINDOW message to the client), or gives it the keyboard as a window manager does
// when the window above it goes; the test X server runs no window manager.
//   corvel-uiroad-close <title>          exit status 0 when a window of that title was asked to close
//   corvel-uiroad-close --focus <title>  exit status 0 when a shown window of that title took the keyboard
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// xcb hands each reply over as malloc'd memory that the caller owns, so Reply must release it with
// free, not delete.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Waits for the server's answer. The 0 (only_if_exists) makes the server create a name it doesn't
// know yet, so NONE comes back only when the request fails.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Reads at most 1024 four-byte units, so 4096 bytes of a title. A property that is absent or of
// another type has length zero and gives an empty string, as does a failed request, for instance
// when the window has just gone. The value has no terminating zero, hence the explicit length.
std::string title(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr));
    if (!reply) {
        return {};
    }
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

} // namespace

int main(int argc, char** argv) {
    // Needs exactly three arguments: a lone "--focus" is taken as a title to close.
    const bool focus = argc == 3 && std::strcmp(argv[1], "--focus") == 0;
    if (argc != 2 && !focus) {
        std::fprintf(stderr, "usage: corvel-uiroad-close [--focus] <window title>\n");
        return 2;
    }
    const std::string wanted = argv[argc - 1];
    xcb_connection_t* const connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "corvel-uiroad-close: no X server\n");
        xcb_disconnect(connection);
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(connection, "WM_DELETE_WINDOW");
    const xcb_atom_t netName = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");

    int closed = 0;
    // Looks only at direct children of the first screen's root, where top-level windows stay when
    // no window manager reparents them.
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (tree) {
        const xcb_window_t* const children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < count; ++i) {
            const xcb_window_t window = children[i];
            // Either name may match, but the whole title must be equal.
            if (title(connection, window, netName, utf8) != wanted &&
                title(connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING) != wanted) {
                continue;
            }
            if (focus) {
                const Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
                    connection, xcb_get_window_attributes(connection, window), nullptr));
                // The server refuses focus to a window that isn't viewable, so a hidden match is
                // passed over and not counted. With several shown matches, the last in the tree's
                // order ends up with the keyboard.
                if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
                    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
                    ++closed;
                }
                continue;
            }
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = protocols;
            message.data.data32[0] = deleteWindow;
            message.data.data32[1] = XCB_CURRENT_TIME;
            // With an empty event mask the server delivers the message to the client that created
            // the window.
            xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&message));
            // Counts messages queued, not windows gone: the client decides what to do with the
            // request.
            ++closed;
        }
    }
    // Neither request above waits for a reply, so both may still sit in xcb's buffer; they must be
    // written out before disconnecting.
    xcb_flush(connection);
    xcb_disconnect(connection);
    if (closed == 0) {
        std::fprintf(stderr, "corvel-uiroad-close: no window titled %s\n", wanted.c_str());
        return 1;
    }
    return 0;
}
