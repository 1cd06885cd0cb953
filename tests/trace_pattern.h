// Compares a trace with an expected trace in which every address is a named
// placeholder such as {wp1}, since addresses change from run to run.

#ifndef TRACE_PATTERN_H
#define TRACE_PATTERN_H

#include <map>
#include <string>

// Rules: a placeholder matches an address text ("0x" and lowercase hex digits
// without leading zeros). A name binds to the address it first meets and must
// meet that address every later time. An object lives from the expected init
// line that names it first to the destroyed line that names it first; two
// objects alive at the same time must have different addresses, while objects
// whose lives do not overlap may share one.
//
// Returns an empty string when `actual` matches `expected`, else the first
// difference, with its line number. Both texts are whole lines ended by '\n'.
// `bindings`, if given, receives each name's address.
std::string traceMismatch(const std::string& expected, const std::string& actual,
                          std::map<std::string, std::string>* bindings = nullptr);

#endif
