/*
 * Writes the record line by line, to standard output or to the end of a file. Each line is written
 * and flushed under one lock, so lines from the protocol and HTTP threads do not mix.
 */
#include "record.h"

#include <iostream>

DevRecord::DevRecord(const std::filesystem::path& file) : toStdout_(file.empty()) {
  if (!file.empty()) out_.open(file, std::ios::app);
}

void DevRecord::Packet(const std::string& conn, std::uint32_t type, std::size_t length) {
  Line("packet conn=" + conn + " type=" + std::to_string(std::int32_t(type)) + " length=" + std::to_string(length));
}

void DevRecord::Event(const std::string& conn, const std::string& what) { Line("event conn=" + conn + " " + what); }

void DevRecord::Detail(const std::string& text) { Line("  " + text); }

void DevRecord::Line(const std::string& line) {
  std::lock_guard lock(mutex_);
  if (toStdout_) {
    std::cout << line << std::endl;
  } else {
    out_ << line << '\n';
    out_.flush();
  }
}
