#include "core/ini_number.h"

#include <cstdint>
#include <cstring>

namespace core {

namespace {

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Significant digits kept. Every value halfway between two doubles is written
// with at most 767 significant digits, so digits beyond this many only need to
// be known as "some non-zero digit followed".
constexpr int kMaxDigits = 800;

// An unsigned integer of fixed capacity, little-endian 32-bit limbs. The
// largest number the conversion builds is about 10^1125 shifted by 57 bits,
// well inside the capacity.
class BigUint {
 public:
  static constexpr int kLimbs = 140;

  explicit BigUint(uint32_t v = 0) {
    limbs_[0] = v;
    size_ = v ? 1 : 0;
  }

  bool IsZero() const { return size_ == 0; }

  void MulAdd(uint32_t mul, uint32_t add) {
    uint64_t carry = add;
    for (int i = 0; i < size_; ++i) {
      uint64_t t = static_cast<uint64_t>(limbs_[i]) * mul + carry;
      limbs_[i] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    if (carry && size_ < kLimbs) limbs_[size_++] = static_cast<uint32_t>(carry);
  }

  void MulPow10(int64_t k) {
    while (k >= 9) {
      MulAdd(1000000000u, 0);
      k -= 9;
    }
    static const uint32_t kPow[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (k > 0) MulAdd(kPow[k], 0);
  }

  void ShiftLeft(int64_t bits) {
    if (size_ == 0 || bits <= 0) return;
    int words = static_cast<int>(bits / 32), rem = static_cast<int>(bits % 32);
    int newSize = size_ + words + 1;
    if (newSize > kLimbs) newSize = kLimbs;  // cannot happen within the bounds the caller keeps
    for (int i = newSize - 1; i >= 0; --i) {
      int src = i - words;
      uint64_t hi = (src >= 0 && src < size_) ? limbs_[src] : 0;
      uint64_t lo = (src - 1 >= 0 && src - 1 < size_) ? limbs_[src - 1] : 0;
      uint64_t v = rem ? ((hi << rem) | (lo >> (32 - rem))) : hi;
      limbs_[i] = static_cast<uint32_t>(v);
    }
    size_ = newSize;
    Trim();
  }

  void ShiftRightOne() {
    for (int i = 0; i < size_; ++i) {
      uint32_t next = (i + 1 < size_) ? limbs_[i + 1] : 0;
      limbs_[i] = (limbs_[i] >> 1) | (next << 31);
    }
    Trim();
  }

  // this -= other; requires this >= other.
  void Subtract(const BigUint& other) {
    int64_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
      int64_t t = static_cast<int64_t>(limbs_[i]) - (i < other.size_ ? other.limbs_[i] : 0) - borrow;
      borrow = t < 0;
      limbs_[i] = static_cast<uint32_t>(t + (borrow << 32));
    }
    Trim();
  }

  int Compare(const BigUint& other) const {
    if (size_ != other.size_) return size_ < other.size_ ? -1 : 1;
    for (int i = size_ - 1; i >= 0; --i)
      if (limbs_[i] != other.limbs_[i]) return limbs_[i] < other.limbs_[i] ? -1 : 1;
    return 0;
  }

  int64_t BitLength() const {
    if (size_ == 0) return 0;
    uint32_t top = limbs_[size_ - 1];
    int bits = 0;
    while (top) {
      ++bits;
      top >>= 1;
    }
    return static_cast<int64_t>(size_ - 1) * 32 + bits;
  }

 private:
  void Trim() {
    while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
  }

  uint32_t limbs_[kLimbs] = {};
  int size_ = 0;
};

double FromBits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof(d));
  return d;
}

constexpr uint64_t kSignBit = 1ull << 63;
constexpr uint64_t kInfinityBits = 0x7FF0000000000000ull;

// digits[0..count) (ASCII, first one non-zero) × 10^exp10, correctly rounded.
uint64_t DecimalToBits(const char* digits, int count, int64_t exp10) {
  // The value lies in [10^(p-1), 10^p).
  int64_t p = count + exp10;
  if (p > 310) return kInfinityBits;  // above 1e309 > the largest double
  if (p < -324) return 0;             // below 1e-325 < half the smallest subnormal

  BigUint num, den(1);
  for (int i = 0; i < count; ++i) num.MulAdd(10, static_cast<uint32_t>(digits[i] - '0'));
  if (exp10 >= 0)
    num.MulPow10(exp10);
  else
    den.MulPow10(-exp10);

  // Scale so that the quotient has 55 or 56 bits: num / den lies in
  // [2^(k-1), 2^(k+1)).
  int64_t k = num.BitLength() - den.BitLength();
  int64_t shift = 55 - k;
  if (shift >= 0)
    num.ShiftLeft(shift);
  else
    den.ShiftLeft(-shift);

  // Long division, 57 quotient bits at most.
  uint64_t q = 0;
  den.ShiftLeft(56);
  for (int b = 56; b >= 0; --b) {
    if (num.Compare(den) >= 0) {
      num.Subtract(den);
      q |= 1ull << b;
    }
    den.ShiftRightOne();
  }
  bool sticky = !num.IsZero();

  int qBits = 0;
  for (uint64_t t = q; t; t >>= 1) ++qBits;
  // value = q × 2^-shift (plus the remainder), in [2^e2, 2^(e2+1)).
  int64_t e2 = qBits - 1 - shift;
  if (e2 > 1023) return kInfinityBits;
  int64_t keep = e2 >= -1022 ? 53 : e2 + 1075;  // mantissa bits that survive
  if (keep < 0) return 0;
  int64_t drop = qBits - keep;  // 2 or 3 for normal numbers; at most 56
  uint64_t m = q >> drop;
  uint64_t rest = q & ((1ull << drop) - 1);
  uint64_t half = 1ull << (drop - 1);
  if (rest > half || (rest == half && (sticky || (m & 1)))) ++m;

  if (e2 >= -1022) {
    if (m == (1ull << 53)) {
      m >>= 1;
      ++e2;
      if (e2 > 1023) return kInfinityBits;
    }
    return (static_cast<uint64_t>(e2 + 1023) << 52) | (m & ((1ull << 52) - 1));
  }
  // Subnormal: a carry into bit 52 makes it the smallest normal number, which
  // these bits already say.
  return m;
}

}  // namespace

bool ParseLeadingDecimal(std::string_view text, double& value, size_t& consumed) {
  size_t n = text.size(), i = 0;
  while (i < n && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  char digits[kMaxDigits + 1];
  int count = 0;
  int64_t exp10 = 0;
  bool anyDigit = false, droppedNonZero = false;
  auto take = [&](char c, bool fraction) {
    anyDigit = true;
    if (count == 0 && c == '0') {
      if (fraction) --exp10;  // leading zero of the fraction
      return;
    }
    if (count < kMaxDigits) {
      digits[count++] = c;
      if (fraction) --exp10;
    } else {
      if (c != '0') droppedNonZero = true;
      if (!fraction) ++exp10;
    }
  };
  while (i < n && IsDigit(text[i])) take(text[i++], false);
  if (i < n && text[i] == '.') {
    size_t j = i + 1;
    bool fractionDigit = j < n && IsDigit(text[j]);
    if (anyDigit || fractionDigit) {
      i = j;
      while (i < n && IsDigit(text[i])) take(text[i++], true);
    }
  }
  if (!anyDigit) return false;
  size_t end = i;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    bool expNegative = false;
    if (j < n && (text[j] == '+' || text[j] == '-')) {
      expNegative = text[j] == '-';
      ++j;
    }
    if (j < n && IsDigit(text[j])) {
      int64_t e = 0;
      while (j < n && IsDigit(text[j])) {
        if (e < 1000000000) e = e * 10 + (text[j] - '0');  // far past any double; saturate
        ++j;
      }
      exp10 += expNegative ? -e : e;
      end = j;
    }
  }
  consumed = end;

  if (droppedNonZero) {
    // Stands in for the dropped tail, one place after the last kept digit:
    // above the kept digits, below the next value they can name.
    digits[count++] = '1';
    --exp10;
  }
  // Trailing zeros carry no information.
  while (count > 0 && digits[count - 1] == '0') {
    --count;
    ++exp10;
  }
  uint64_t bits = count > 0 ? DecimalToBits(digits, count, exp10) : 0;
  if (negative) bits |= kSignBit;
  value = FromBits(bits);
  return true;
}

double ParseIniNumber(const char* text, double defaultValue, double minimum, double maximum) {
  if (text == nullptr || *text == '\0') return defaultValue;
  std::string_view s(text);
  double v = 0;
  size_t used = 0;
  if (!ParseLeadingDecimal(s, v, used)) return defaultValue;
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof(bits));
  if ((bits & kInfinityBits) == kInfinityBits) return defaultValue;  // infinite (no NaN is ever made)
  while (used < s.size() && IsCSpace(s[used])) ++used;
  if (used != s.size()) return defaultValue;
  if (v > maximum) return maximum;
  if (v < minimum) return minimum;
  return v;
}

}  // namespace core
