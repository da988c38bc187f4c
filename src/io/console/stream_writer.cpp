/*
 * Hands bytes to the platform's side thread. With none begun, thread_ is null and each call does
 * nothing, so callers check begun() first.
 */
#include "io/console/stream_writer.h"

namespace sorvadel {

StreamWriter::StreamWriter(int fd) : thread_(beginThread(fd)) {}

StreamWriter::~StreamWriter() {
  if (thread_ != nullptr) endThread(thread_);
}

void StreamWriter::write(std::string_view bytes) {
  if (thread_ != nullptr) give(*thread_, bytes, false);
}

void StreamWriter::rewrite(std::string_view bytes) {
  if (thread_ != nullptr) give(*thread_, bytes, true);
}

void StreamWriter::flush() {
  if (thread_ != nullptr) flushThread(*thread_);
}

}  // namespace sorvadel
