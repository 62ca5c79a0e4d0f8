// The record lists of a records, glide or path line: " records N:V,N:V,..."
// written, read, checked, compared and joined by one codec. A list kind is a
// traits struct: which list of ShardResult it is, how one value is read,
// written and computed again, and how the parts' lists join.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "cursor.h"
#include "hailstone/shard.h"
#include "hailstone/shard_output.h"
#include "kinds.h"

namespace hailstone::shard {

inline bool Fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

template <class Traits>
struct ListCodec {
  using Record = typename Traits::Record;

  static std::vector<Record>& List(ShardResult& r) { return r.*Traits::kList; }
  static const std::vector<Record>& List(const ShardResult& r) { return r.*Traits::kList; }

  static std::string Item(const Record& record) {
    return std::to_string(record.n) + ':' + Traits::ValueText(record);
  }

  static void Write(const ShardResult& r, std::string& body) {
    body += " records ";
    const std::vector<Record>& list = List(r);
    for (size_t k = 0; k < list.size(); ++k) {
      if (k > 0) body += ',';
      body += Item(list[k]);
    }
  }

  static bool Read(Cursor& cursor, ShardResult& r) {
    if (!cursor.Take(" records ")) return false;
    do {
      Record record;
      if (!cursor.Number(record.n) || !cursor.Take(":") || !Traits::ReadValue(cursor, record)) {
        return false;
      }
      List(r).push_back(std::move(record));
    } while (cursor.Take(","));
    return true;
  }

  // A list starts at the part's first N (it beats every earlier N of the
  // list, there being none) and rises in N and in value within the part.
  static bool CheckShape(const ShardResult& r, std::string& error) {
    if (!Traits::CheckWhole(r, error)) return false;
    const std::vector<Record>& list = List(r);
    if (list.empty() || list.front().n != r.piece.first) {
      return Fail(error, "records do not start at the part's first N " + Text(r.piece.first));
    }
    for (size_t k = 0; k < list.size(); ++k) {
      if (list[k].n > r.piece.last ||
          (k > 0 && (list[k].n <= list[k - 1].n ||
                     !(Traits::Value(list[k - 1]) < Traits::Value(list[k]))))) {
        return Fail(error, "records are not ascending within the part " + SpanText(r.piece));
      }
    }
    for (const Record& record : list) {
      if (!Traits::LeastHolds(record)) return Fail(error, Traits::LeastMessage(r));
    }
    return true;
  }

  // A line can be well formed and still wrong; one N each is cheap to redo.
  static bool CheckClaims(const ShardResult& r, std::string& error) {
    for (const Record& record : List(r)) {
      const auto actual = Traits::Compute(record.n);
      if (!(actual == Traits::Value(record))) {
        return Fail(error, "N=" + std::to_string(record.n) + " has " +
                               std::string(Traits::kValueName) + ' ' + Traits::Text(actual) +
                               ", not " + Traits::ValueText(record));
      }
    }
    return true;
  }

  static std::string Difference(const ShardResult& a, const ShardResult& b) {
    const std::vector<Record>& x = List(a);
    const std::vector<Record>& y = List(b);
    const auto first = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
    const auto item = [](auto at, const std::vector<Record>& list) {
      return at == list.end() ? std::string("none") : Item(*at);
    };
    return std::to_string(x.size()) + " records against " + std::to_string(y.size()) +
           ", first difference " + item(first.first, x) + " against " + item(first.second, y);
  }

  // below's list becomes the join of it and part's, up to nextFirst: the
  // whole range's records below the next part, which the join of the
  // parts before it gives as one list.
  static void Fold(Span whole, ShardResult& below, const ShardResult& part, U128 nextFirst) {
    std::vector<Record> joined = Traits::Join(whole, {List(below), List(part)});
    std::erase_if(joined, [&](const Record& record) { return !(record.n < nextFirst); });
    List(below) = std::move(joined);
  }

  static std::string Join(Span whole, const std::vector<const ShardResult*>& parts) {
    std::vector<std::vector<Record>> lists;
    lists.reserve(parts.size());
    for (const ShardResult* part : parts) lists.push_back(List(*part));
    return Traits::Format(Traits::Join(whole, lists));
  }
};

// Each part's list holds every N of it that tops all smaller N of the
// range; of the others none tops the records before it.
template <class Record, class Value>
std::vector<Record> RunningHighs(const std::vector<std::vector<Record>>& lists, Value value) {
  std::vector<Record> records;
  for (const std::vector<Record>& list : lists) {
    for (const Record& record : list) {
      if (records.empty() || value(records.back()) < value(record)) records.push_back(record);
    }
  }
  return records;
}

// Every N whose cycle is longer than that of each smaller N.
struct RecordsList {
  using Record = wide::Record;
  static constexpr std::vector<Record> ShardResult::*kList = &ShardResult::records;
  static constexpr std::string_view kValueName = "cycle length";
  static uint32_t Value(const Record& r) { return r.length; }
  static bool ReadValue(Cursor& cursor, Record& r) { return cursor.Length(r.length); }
  static std::string Text(uint32_t length) { return std::to_string(length); }
  static std::string ValueText(const Record& r) { return Text(r.length); }
  static uint32_t Compute(uint64_t n) { return wide::CycleLength64(n); }
  static bool CheckWhole(const ShardResult&, std::string&) { return true; }
  static bool LeastHolds(const Record& r) { return r.length >= 1; }
  static std::string LeastMessage(const ShardResult& r) {
    return "records are not ascending within the part " + SpanText(r.piece);
  }
  // A part's list holds every record of the whole range in it but doubles
  // of records below it, which the join tries; lines that hold the records
  // of their part alone join the same way.
  static std::vector<Record> Join(Span whole, const std::vector<std::vector<Record>>& lists) {
    return wide::JoinRecordParts(Low64(whole.last), lists);
  }
  static std::string Format(const std::vector<Record>& records) { return FormatRecords(records); }
};

// Every N whose glide is longer than that of each smaller N.
struct GlideList {
  using Record = wide::GlideRecord;
  static constexpr std::vector<Record> ShardResult::*kList = &ShardResult::glides;
  static constexpr std::string_view kValueName = "glide";
  static uint64_t Value(const Record& r) { return r.glide; }
  static bool ReadValue(Cursor& cursor, Record& r) { return cursor.Number(r.glide); }
  static std::string Text(uint64_t glide) { return std::to_string(glide); }
  static std::string ValueText(const Record& r) { return Text(r.glide); }
  static uint64_t Compute(uint64_t n) { return wide::Glide(n); }
  static bool CheckWhole(const ShardResult& r, std::string& error) {
    return r.whole.first >= 2 || Fail(error, "glide records start at N=2 or later");
  }
  static bool LeastHolds(const Record& r) { return r.glide >= 1; }
  static std::string LeastMessage(const ShardResult&) { return "a glide is at least 1"; }
  static std::vector<Record> Join(Span, const std::vector<std::vector<Record>>& lists) {
    return RunningHighs(lists, Value);
  }
  static std::string Format(const std::vector<Record>& records) {
    return FormatGlideRecords(records);
  }
};

// Every N whose peak is higher than that of each smaller N.
struct PathList {
  using Record = wide::PathRecord;
  static constexpr std::vector<Record> ShardResult::*kList = &ShardResult::paths;
  static constexpr std::string_view kValueName = "peak";
  static const wide::BigInt& Value(const Record& r) { return r.peak; }
  static bool ReadValue(Cursor& cursor, Record& r) { return cursor.Number(r.peak); }
  static std::string Text(const wide::BigInt& peak) { return peak.str(); }
  static std::string ValueText(const Record& r) { return Text(r.peak); }
  static wide::BigInt Compute(uint64_t n) { return wide::Peak(n); }
  static bool CheckWhole(const ShardResult&, std::string&) { return true; }
  static bool LeastHolds(const Record& r) { return r.peak >= r.n; }
  static std::string LeastMessage(const ShardResult&) { return "a peak is never below its N"; }
  static std::vector<Record> Join(Span, const std::vector<std::vector<Record>>& lists) {
    return RunningHighs(lists, Value);
  }
  static std::string Format(const std::vector<Record>& records) {
    return FormatPathRecords(records);
  }
};

}  // namespace hailstone::shard
