#pragma once

// A minimal HTTP/1.1 server on loopback that speaks just enough of the service's repair upload to
// measure the client alone: the claim (POST /v1/recordings), the chunks (PUT /uploads/<id>, each at
// the offset the sink holds) and the completion (POST /v1/recordings/<id>/complete). It takes what
// it is sent with plain blocking socket reads on threads of its own and keeps no body: for each
// upload it counts the bytes and folds them into an order-dependent checksum, so a benchmark can
// tell that every byte arrived once and in order.
//
// Why it exists: the stand-in service keeps every byte of every upload in memory, and memory a
// process has not touched before is slow to come by on some machines (50 to 80 MB/s on the VM
// this was measured on), so a 172 MB upload to the stand-in is the stand-in's figure, not the
// client's. This sink keeps nothing. It is not a stand-in of the service: no accounts, no
// tokens, no faults.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvel::bench {

class UploadSink {
public:
    // A sum over the bytes taken, in order, eight at a time: each little-endian 64-bit word is
    // weighted by its place in the upload, so a byte out of place or taken twice changes it. Cheap
    // enough (a multiply and an add per word) that the sink's reading stays faster than any client.
    struct Checksum {
        std::uint64_t sum = 0;
        std::uint64_t words = 0;
        std::array<unsigned char, 8> partial{};
        std::size_t partialBytes = 0;

        void add(const char* data, std::size_t length) {
            while (partialBytes > 0 && partialBytes < 8 && length > 0) {
                partial[partialBytes++] = static_cast<unsigned char>(*data++);
                --length;
            }
            if (partialBytes == 8) {
                fold(partial.data());
                partialBytes = 0;
            }
            for (; length >= 8; data += 8, length -= 8) {
                fold(data);
            }
            for (std::size_t i = 0; i < length; ++i) {
                partial[partialBytes++] = static_cast<unsigned char>(data[i]);
            }
        }
        // Only the bytes of the unfinished word count: what an earlier word left behind in
        // `partial` depends on how the bytes were split into reads, not on the bytes.
        bool operator==(const Checksum& other) const {
            return sum == other.sum && words == other.words && partialBytes == other.partialBytes &&
                   std::equal(partial.begin(), partial.begin() + static_cast<std::ptrdiff_t>(partialBytes),
                              other.partial.begin());
        }

    private:
        void fold(const void* word) {
            std::uint64_t value = 0;
            std::memcpy(&value, word, sizeof value);
            sum += value * (2 * ++words + 1);
        }
    };

    using Clock = std::chrono::steady_clock;

    struct Upload {
        // When the claim, the last chunk taken and the completion were answered.
        Clock::time_point claimedAt;
        Clock::time_point lastChunkAt;
        Clock::time_point completedAt;
        std::int64_t declaredSize = 0;
        std::int64_t received = 0;
        Checksum checksum;
        int chunks = 0;
        bool completed = false;
    };

    UploadSink() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0) {
            return;
        }
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~UploadSink() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        {
            const std::lock_guard lock(mutex_);
            for (const int connection : connections_) {
                ::shutdown(connection, SHUT_RDWR);
            }
        }
        if (acceptor_.joinable()) {
            acceptor_.join();
        }
        for (std::thread& worker : workers_) {
            worker.join();
        }
        ::close(listener_);
    }

    UploadSink(const UploadSink&) = delete;
    UploadSink& operator=(const UploadSink&) = delete;

    bool ready() const { return port_ != 0; }
    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void setChunkSize(std::int64_t bytes) { chunkSize_ = bytes; }

    std::optional<Upload> upload(const std::string& recordingID) const {
        const std::lock_guard lock(mutex_);
        const auto found = uploads_.find(recordingID);
        if (found == uploads_.end()) {
            return std::nullopt;
        }
        return found->second;
    }

private:
    struct Request {
        std::string method;
        std::string path;
        std::string contentRange;
        std::int64_t contentLength = 0;
        bool close = false;
    };

    void acceptLoop() {
        while (!stopping_) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            const std::lock_guard lock(mutex_);
            connections_.push_back(connection);
            workers_.emplace_back([this, connection] { serve(connection); });
        }
    }

    // Reads one request head into `request`; what came after it stays in `pending`.
    static bool readHead(int connection, std::string& pending, Request& request) {
        char buffer[16384];
        std::size_t end = 0;
        while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0) {
                return false;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string head = pending.substr(0, end);
        pending.erase(0, end + 4);
        const std::size_t firstSpace = head.find(' ');
        const std::size_t secondSpace = head.find(' ', firstSpace + 1);
        request.method = head.substr(0, firstSpace);
        request.path = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        std::size_t lineStart = head.find("\r\n");
        while (lineStart != std::string::npos) {
            lineStart += 2;
            const std::size_t lineEnd = head.find("\r\n", lineStart);
            const std::string line = head.substr(lineStart, lineEnd - lineStart);
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                if (name == "content-length") {
                    request.contentLength = std::strtoll(value.c_str(), nullptr, 10);
                } else if (name == "content-range") {
                    request.contentRange = value;
                } else if (name == "connection") {
                    request.close = value == "close";
                }
            }
            lineStart = lineEnd;
        }
        return true;
    }

    // Hands the body to `take` in pieces as it arrives.
    template <typename Take>
    static bool readBody(int connection, std::string& pending, std::int64_t length, Take take) {
        const auto early = std::min<std::int64_t>(length, static_cast<std::int64_t>(pending.size()));
        take(pending.data(), static_cast<std::size_t>(early));
        pending.erase(0, static_cast<std::size_t>(early));
        std::int64_t left = length - early;
        // On the thread's stack, not the heap: a heap measure of the client should not see the sink.
        std::array<char, 256 * 1024> buffer;
        while (left > 0) {
            const ssize_t n = ::read(connection, buffer.data(),
                                     static_cast<std::size_t>(std::min<std::int64_t>(left, buffer.size())));
            if (n <= 0) {
                return false;
            }
            take(buffer.data(), static_cast<std::size_t>(n));
            left -= n;
        }
        return true;
    }

    static void respond(int connection, int status, const std::string& json) {
        const std::string reason = status == 200 ? "OK" : status == 201 ? "Created" : "Error";
        const std::string answer =
            "HTTP/1.1 " + std::to_string(status) + ' ' + reason +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(json.size()) +
            "\r\n\r\n" + json;
        std::size_t written = 0;
        while (written < answer.size()) {
            const ssize_t n = ::write(connection, answer.data() + written, answer.size() - written);
            if (n <= 0) {
                return;
            }
            written += static_cast<std::size_t>(n);
        }
    }

    static std::optional<std::int64_t> jsonInteger(const std::string& body, const std::string& name) {
        const std::size_t at = body.find('"' + name + "\":");
        if (at == std::string::npos) {
            return std::nullopt;
        }
        return std::strtoll(body.c_str() + at + name.size() + 3, nullptr, 10);
    }

    void serve(int connection) {
        std::string pending;
        Request request;
        while (readHead(connection, pending, request)) {
            if (!handle(connection, pending, request) || request.close) {
                break;
            }
            request = Request();
        }
        const std::lock_guard lock(mutex_);
        connections_.erase(std::remove(connections_.begin(), connections_.end(), connection),
                           connections_.end());
        ::close(connection);
    }

    bool handle(int connection, std::string& pending, const Request& request) {
        static const std::string uploads = "/uploads/";
        if (request.method == "PUT" && request.path.rfind(uploads, 0) == 0) {
            return takeChunk(connection, pending, request, request.path.substr(uploads.size()));
        }
        std::string body;
        if (!readBody(connection, pending, request.contentLength,
                      [&body](const char* data, std::size_t length) { body.append(data, length); })) {
            return false;
        }
        static const std::string claims = "/v1/recordings";
        static const std::string complete = "/complete";
        if (request.method == "POST" && request.path == claims) {
            std::string recordingID;
            {
                const std::lock_guard lock(mutex_);
                recordingID = "rec-" + std::to_string(uploads_.size() + 1);
                Upload& upload = uploads_[recordingID];
                upload.declaredSize = jsonInteger(body, "size_bytes").value_or(0);
                upload.claimedAt = Clock::now();
            }
            respond(connection, 201,
                    R"({"recording_id":")" + recordingID + R"(","upload_url":")" + origin() + uploads +
                        recordingID + R"(","chunk_size_bytes":)" + std::to_string(chunkSize_) + '}');
            return true;
        }
        if (request.method == "POST" && request.path.rfind(claims + '/', 0) == 0 &&
            request.path.size() > complete.size() &&
            request.path.compare(request.path.size() - complete.size(), complete.size(), complete) == 0) {
            const std::string recordingID = request.path.substr(
                claims.size() + 1, request.path.size() - claims.size() - 1 - complete.size());
            const std::lock_guard lock(mutex_);
            const auto found = uploads_.find(recordingID);
            if (found == uploads_.end() || found->second.received != found->second.declaredSize) {
                respond(connection, 409, R"({"error":{"code":"upload_mismatch","message":"incomplete"}})");
                return true;
            }
            found->second.completed = true;
            found->second.completedAt = Clock::now();
            respond(connection, 200, R"({"job_id":"job-)" + recordingID + R"("})");
            return true;
        }
        respond(connection, 404, R"({"error":{"code":"not_found","message":"no such endpoint"}})");
        return true;
    }

    bool takeChunk(int connection, std::string& pending, const Request& request,
                   const std::string& recordingID) {
        const std::int64_t first = request.contentRange.rfind("bytes ", 0) == 0
                                       ? std::strtoll(request.contentRange.c_str() + 6, nullptr, 10)
                                       : -1;
        Upload held;
        {
            const std::lock_guard lock(mutex_);
            const auto found = uploads_.find(recordingID);
            held = found == uploads_.end() ? Upload() : found->second;
        }
        std::int64_t position = first;
        Checksum checksum = held.checksum;
        const bool fits = first == held.received;
        const bool whole =
            readBody(connection, pending, request.contentLength, [&](const char* data, std::size_t length) {
                if (fits) {
                    checksum.add(data, length);
                }
                position += static_cast<std::int64_t>(length);
            });
        if (!whole) {
            return false;
        }
        std::int64_t received = 0;
        {
            const std::lock_guard lock(mutex_);
            Upload& upload = uploads_[recordingID];
            if (fits) {
                upload.received = position;
                upload.checksum = checksum;
                upload.lastChunkAt = Clock::now();
                ++upload.chunks;
            }
            received = upload.received;
        }
        if (!fits) {
            respond(connection, 409,
                    R"({"error":{"code":"upload_mismatch","message":"offset","received_bytes":)" +
                        std::to_string(received) + "}}");
            return true;
        }
        respond(connection, 200, R"({"received_bytes":)" + std::to_string(received) + '}');
        return true;
    }

    int listener_ = -1;
    int port_ = 0;
    std::int64_t chunkSize_ = 8 * 1024 * 1024;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<int> connections_;
    std::vector<std::thread> workers_;
    std::map<std::string, Upload> uploads_;
};

} // namespace corvel::bench
