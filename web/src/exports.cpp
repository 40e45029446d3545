// The functions the page's worker calls: C linkage, byte buffers in, the last reply's parts read
// back by name. Progress goes to Module.onProgress(done, total) while a search runs.
#include <emscripten.h>

#include <exception>
#include <string>

#include "pattern_session.h"
#include "session.h"

namespace {

using magnolite::web::Reply;

Reply last_reply;

}  // namespace

EM_JS(void, post_progress, (double done, double total), {
  if (Module["onProgress"]) Module["onProgress"](done, total);
});

namespace {

// Calls the page at most every 50 ms, and at the start and end of the scan.
class PageProgress : public magnolite::WorkProgress {
 public:
  void start(std::int64_t total) override {
    total_ = total;
    post(0);
  }
  void advance(std::int64_t done) override {
    const double now = emscripten_get_now();
    if (now - last_ < 50.0) return;
    post(done);
  }
  void finish() override { post(total_); }

 private:
  void post(std::int64_t done) {
    last_ = emscripten_get_now();
    post_progress(static_cast<double>(done), static_cast<double>(total_));
  }
  std::int64_t total_ = 0;
  double last_ = -1e9;
};

// Every call answers, whatever goes wrong inside: the page shows the message.
template <class Call>
int answer(Call call) {
  try {
    last_reply = call();
  } catch (const std::exception& e) {
    last_reply = Reply{4, {{"errors", std::string("magnolite: internal error: ") + e.what()}}};
  } catch (...) {
    last_reply = Reply{4, {{"errors", "magnolite: internal error"}}};
  }
  return last_reply.status;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int mg_read(const char* content, int size, const char* file_name) {
  return answer([&] {
    return magnolite::web::read_fields(std::string(content, static_cast<std::size_t>(size)),
                                       file_name);
  });
}

EMSCRIPTEN_KEEPALIVE int mg_write(const char* fields) {
  return answer(
      [&] { return magnolite::web::write_observation_file(magnolite::web::parse_fields(fields)); });
}

EMSCRIPTEN_KEEPALIVE int mg_run(const char* content, int size, const char* name,
                                const char* options) {
  return answer([&] {
    PageProgress progress;
    return magnolite::web::run_problem(std::string(content, static_cast<std::size_t>(size)), name,
                                       magnolite::web::parse_fields(options), &progress);
  });
}

EMSCRIPTEN_KEEPALIVE int mg_grid(const char* content, int size, const char* name,
                                 const char* options, const char* tolerance) {
  return answer([&] {
    return magnolite::web::automatic_grid_points(
        std::string(content, static_cast<std::size_t>(size)), name,
        magnolite::web::parse_fields(options), tolerance);
  });
}

EMSCRIPTEN_KEEPALIVE int mg_name(const char* file_name) {
  return answer([&] { return Reply{0, {{"name", magnolite::web::problem_name(file_name)}}}; });
}

// A file of the measured pattern held in memory in its role (pattern, reference, structure,
// instrument); an empty name forgets it.
EMSCRIPTEN_KEEPALIVE int mg_hold(const char* role, const char* name, const char* content,
                                 int size) {
  return answer([&] {
    return magnolite::web::hold_pattern_file(role, name,
                                             std::string(content, static_cast<std::size_t>(size)));
  });
}

EMSCRIPTEN_KEEPALIVE int mg_extract(const char* options) {
  return answer(
      [&] { return magnolite::web::extract_pattern(magnolite::web::parse_fields(options)); });
}

EMSCRIPTEN_KEEPALIVE int mg_plot(const char* view, const char* satellites) {
  return answer(
      [&] { return magnolite::web::plot_pattern(magnolite::web::parse_fields(view), satellites); });
}

// A part of the last reply ("" when it has none) and its size in bytes.
EMSCRIPTEN_KEEPALIVE const char* mg_output(const char* key) {
  const auto it = last_reply.out.find(key);
  return it == last_reply.out.end() ? "" : it->second.c_str();
}

EMSCRIPTEN_KEEPALIVE int mg_output_size(const char* key) {
  const auto it = last_reply.out.find(key);
  return it == last_reply.out.end() ? -1 : static_cast<int>(it->second.size());
}

}  // extern "C"
