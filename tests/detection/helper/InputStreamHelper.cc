// A recording client for the input-monitor tests: records from a source with the properties given
// on the command line, and corks, uncorks or quits on the stdin lines "cork", "uncork", "quit".
// When the server goes away it connects again (every 100 ms) and records as before, as a call app
// that survives a sound-server restart does. Prints "ready" each time its stream records.
//
//   detection_input_stream_helper [--source NAME] [--property KEY=VALUE]...

#include <pulse/context.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Shared by the main thread and the mainloop's thread, on which the callbacks run with the
// mainloop lock held. The main thread must take that lock before it touches the connection or the
// flags. The source and properties are filled in before the thread starts and only read
// afterwards.
struct Client {
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    std::string source;
    std::vector<std::pair<std::string, std::string>> properties;
    // The state last asked for, not the server's. It outlives a lost connection, so a new stream
    // starts as the old one was left.
    bool corked = false;
    // True at the start, so the first connection takes the same path in main as a reconnection.
    bool lost = true;
};

// The audio is thrown away; reading it just keeps the stream's buffer from filling up. A hole in
// the data comes with a null pointer but a length above 0 and must be dropped too, while a length
// of 0 means nothing was peeked and must not be dropped.
void onRead(pa_stream* stream, size_t, void*) {
    const void* data = nullptr;
    size_t length = 0;
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &length) == 0 && length > 0) {
        pa_stream_drop(stream);
    }
}

// Under the mainloop lock.
void cork(pa_stream* stream, bool corked) {
    if (pa_operation* operation = pa_stream_cork(stream, corked ? 1 : 0, nullptr, nullptr)) {
        // Gives up only this reference; the operation itself still runs to its end.
        pa_operation_unref(operation);
    }
}

void onStreamState(pa_stream* stream, void* userdata) {
    auto* client = static_cast<Client*>(userdata);
    if (pa_stream_get_state(stream) == PA_STREAM_READY) {
        // The server lists the stream, and a test may ask to cork it, before the stream is ready here:
        // the state asked for meanwhile is applied now, or it would never reach the server.
        cork(stream, client->corked);
        std::printf("ready\n");
        // Output to a pipe is buffered, so without the flush the reader would wait for a "ready"
        // still held in this process.
        std::fflush(stdout);
    }
    pa_threaded_mainloop_signal(client->mainloop, 0);
}

void openStream(Client& client) {
    // Two bytes a sample, one channel and 24000 samples a second make 48000 bytes a second.
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 24000, 1};
    client.stream = pa_stream_new(client.context, "meeting input", &spec, nullptr);
    pa_stream_set_read_callback(client.stream, &onRead, &client);
    pa_stream_set_state_callback(client.stream, &onStreamState, &client);
    const auto flags = client.corked ? PA_STREAM_START_CORKED : PA_STREAM_NOFLAGS;
    // A null device name lets the server pick its default source.
    pa_stream_connect_record(client.stream, client.source.empty() ? nullptr : client.source.c_str(), nullptr,
                             flags);
}

void onContextState(pa_context* context, void* userdata) {
    auto* client = static_cast<Client*>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        openStream(*client);
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        // Only notes the loss. The main loop does the reconnecting, so a context is not torn down
        // from inside its own callback.
        client->lost = true;
    }
    pa_threaded_mainloop_signal(client->mainloop, 0);
}

// Under the mainloop lock.
void dropConnection(Client& client) {
    if (client.stream != nullptr) {
        // The callbacks are cleared before the disconnect, because disconnecting changes the state
        // and would otherwise call back into a client that is being taken apart. The context below
        // is treated alike, or its end would mark the connection as lost.
        pa_stream_set_state_callback(client.stream, nullptr, nullptr);
        pa_stream_set_read_callback(client.stream, nullptr, nullptr);
        pa_stream_disconnect(client.stream);
        pa_stream_unref(client.stream);
        client.stream = nullptr;
    }
    if (client.context != nullptr) {
        pa_context_set_state_callback(client.context, nullptr, nullptr);
        pa_context_disconnect(client.context);
        pa_context_unref(client.context);
        client.context = nullptr;
    }
}

// Under the mainloop lock.
void connect(Client& client) {
    dropConnection(client);
    pa_proplist* properties = pa_proplist_new();
    for (const auto& [key, value] : client.properties) {
        pa_proplist_sets(properties, key.c_str(), value.c_str());
    }
    client.context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(client.mainloop),
                                                  "input stream helper", properties);
    // The context keeps its own copy of the properties, so the list can be freed here.
    pa_proplist_free(properties);
    // Cleared before connecting, since a failure may be reported through the callback at once, and
    // clearing it later would wipe out that report.
    client.lost = false;
    pa_context_set_state_callback(client.context, &onContextState, &client);
    if (pa_context_connect(client.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        client.lost = true;
    }
}

void setCorked(Client& client, bool corked) {
    // Recorded even when no stream is ready; onStreamState or the next openStream then applies it.
    client.corked = corked;
    if (client.stream != nullptr && pa_stream_get_state(client.stream) == PA_STREAM_READY) {
        cork(client.stream, corked);
    }
}

} // namespace

int main(int argc, char** argv) {
    Client client;
    // Options are read in pairs, so a last option without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--source") {
            client.source = value;
        } else if (option == "--property") {
            // Splits at the first equals sign: "a=b=c" gives the key "a" and the value "b=c". A
            // property without one is skipped.
            const auto equals = value.find('=');
            if (equals != std::string::npos) {
                client.properties.emplace_back(value.substr(0, equals), value.substr(equals + 1));
            }
        }
    }
    client.mainloop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(client.mainloop);

    std::string line;
    bool running = true;
    while (running) {
        pa_threaded_mainloop_lock(client.mainloop);
        if (client.lost) {
            connect(client);
        }
        pa_threaded_mainloop_unlock(client.mainloop);

        pollfd input{STDIN_FILENO, POLLIN, 0};
        // The limit of 100 ms brings the loop back to the check for a lost connection even when no
        // command comes.
        if (poll(&input, 1, 100) <= 0) {
            continue;
        }
        char buffer[256];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        // A closed stdin ends the helper just as "quit" does, so it does not outlive the test that
        // started it.
        if (count <= 0) {
            break;
        }
        line.append(buffer, static_cast<size_t>(count));
        // A read may end in the middle of a command. After "cork\nunc", cork is carried out and
        // "unc" stays in line until the rest arrives.
        for (auto newline = line.find('\n'); newline != std::string::npos; newline = line.find('\n')) {
            const std::string command = line.substr(0, newline);
            line.erase(0, newline + 1);
            pa_threaded_mainloop_lock(client.mainloop);
            if (command == "cork") {
                setCorked(client, true);
            } else if (command == "uncork") {
                setCorked(client, false);
            } else if (command == "quit") {
                running = false;
            }
            pa_threaded_mainloop_unlock(client.mainloop);
        }
    }
    pa_threaded_mainloop_lock(client.mainloop);
    dropConnection(client);
    pa_threaded_mainloop_unlock(client.mainloop);
    // Called without the lock, because stopping waits for the mainloop's thread, which needs the
    // lock to finish.
    pa_threaded_mainloop_stop(client.mainloop);
    pa_threaded_mainloop_free(client.mainloop);
    return 0;
}
