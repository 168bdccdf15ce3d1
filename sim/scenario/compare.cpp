#include "sim/scenario/compare.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace scenario {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string WindowsForm(const std::string& posix) {
  std::string out = posix;
  std::replace(out.begin(), out.end(), '/', '\\');
  return posix.empty() || posix[0] != '/' ? out : "Z:" + out;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool InName(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || IsSeparator(c);
}

// What a path in a run's files may be made of: anything but blanks and the
// marks that close or open a path in a line of text.
bool InPath(char c) {
  return !std::isspace(static_cast<unsigned char>(c)) && std::strchr("\"'(),;=<>|[]{}", c) == nullptr && c != '\0';
}

// A path's names after the lexical rules: either separator, "." dropped,
// ".." takes the name before it back (kept at the start of a relative path),
// repeated separators as one. Drive Z: is the host's root; another drive
// names nothing of the host.
struct PathForm {
  bool absolute = false;
  bool host = true;
  std::vector<std::string> names;
};

PathForm FormOf(const std::string& path) {
  PathForm f;
  std::string p = path;
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
    f.host = p[0] == 'Z' || p[0] == 'z';
    p = p.substr(2);
    if (p.empty() || !IsSeparator(p[0])) f.host = false;  // drive-relative
  }
  f.absolute = !p.empty() && IsSeparator(p[0]);
  size_t at = 0;
  while (at <= p.size()) {
    size_t end = at;
    while (end < p.size() && !IsSeparator(p[end])) ++end;
    const std::string name = p.substr(at, end - at);
    if (name == "..") {
      if (!f.names.empty() && f.names.back() != "..")
        f.names.pop_back();
      else if (!f.absolute)
        f.names.push_back(name);
    } else if (!name.empty() && name != ".") {
      f.names.push_back(name);
    }
    at = end + 1;
  }
  return f;
}

std::string CurrentFolder() {
  char here[PATH_MAX];
  return getcwd(here, sizeof here) ? here : "/";
}

// The absolute names of a path, relative ones taken from `here`.
std::vector<std::string> AbsoluteNames(const std::string& path, const std::string& here) {
  const PathForm f = FormOf(path);
  if (f.absolute) return f.names;
  return FormOf(here + "/" + path).names;
}

std::string Join(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += "/" + n;
  return out;
}

// Whether the path text names the folder (its absolute names): an absolute
// path (POSIX or Z:) by its names; a relative one when it names the folder
// from the current folder, or, without a "..", when it is the folder's tail
// (a run started elsewhere wrote it relative to its own current folder).
bool NamesFolder(const std::string& text, const std::vector<std::string>& folder, const std::string& here) {
  const PathForm f = FormOf(text);
  if (!f.host || f.names.empty()) return false;
  if (f.absolute) return f.names == folder;
  if (FormOf(here + "/" + text).names == folder) return true;
  if (std::find(f.names.begin(), f.names.end(), "..") != f.names.end() || f.names.size() > folder.size()) return false;
  return std::equal(f.names.rbegin(), f.names.rend(), folder.rbegin());
}

// An absolute form of a folder, whole, where a path can begin and end: not
// inside a longer name. With a separator behind it, that becomes '/'.
void ReplaceFolder(std::string& s, const std::string& from) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1)) {
    const size_t end = at + from.size();
    if (at > 0 && InName(s[at - 1])) continue;
    if (end < s.size() && InName(s[end]) && !IsSeparator(s[end])) continue;
    const bool separator = end < s.size() && IsSeparator(s[end]);
    s.replace(at, from.size() + (separator ? 1 : 0), separator ? "<dir>/" : "<dir>");
    at += 4;
  }
}

// Every path of the line that begins with one of the folders, in whatever
// form it was written (relative, with "." or "..", either separator): that
// beginning becomes "<dir>", the separator behind it '/'.
void ReplaceFolderPaths(std::string& s, const std::vector<std::vector<std::string>>& folders, const std::string& here) {
  size_t i = 0;
  while (i < s.size()) {
    if (!InPath(s[i]) || (i > 0 && InPath(s[i - 1]))) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < s.size() && InPath(s[j])) ++j;
    // The longest beginning, up to a separator or the path's end, that
    // names a folder; only a text with a separator counts as a path.
    size_t named = 0;
    if (std::find_if(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(j), IsSeparator) !=
        s.begin() + static_cast<long>(j)) {
      for (size_t k = i + 1; k <= j; ++k) {
        if (k < j && !IsSeparator(s[k])) continue;
        const std::string prefix = s.substr(i, k - i);
        for (const std::vector<std::string>& folder : folders)
          if (NamesFolder(prefix, folder, here)) named = k;
      }
    }
    if (named == 0) {
      i = j;
      continue;
    }
    const std::string to = named < j ? "<dir>/" : "<dir>";
    s.replace(i, named - i + (named < j ? 1 : 0), to);
    i += to.size();
    // The rest of this path is no new path.
    while (i < s.size() && InPath(s[i])) ++i;
  }
}

void ReplaceNumber(std::string& s, const std::string& number, const std::string& to) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t at = s.find(number); at != std::string::npos; at = s.find(number, at + 1)) {
    const size_t end = at + number.size();
    if ((at > 0 && digit(s[at - 1])) || (end < s.size() && digit(s[end]))) continue;
    s.replace(at, number.size(), to);
  }
}

bool EndsWithName(const std::string& line, const char* name) {
  std::string lower = line;
  while (!lower.empty() && (lower.back() == '\r' || lower.back() == '\n' || lower.back() == ' ')) lower.pop_back();
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::string tail = name;
  return lower.size() > tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0 &&
         (lower[lower.size() - tail.size() - 1] == '/' || lower[lower.size() - tail.size() - 1] == '\\');
}

void Walk(const std::string& root, const std::string& relative, std::vector<std::string>& out) {
  DIR* d = opendir((root + "/" + relative).c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string rel = relative.empty() ? name : relative + "/" + name;
    struct stat st;
    if (stat((root + "/" + rel).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      Walk(root, rel, out);
    else
      out.push_back(rel);
  }
  closedir(d);
}

}  // namespace

// The code address of one of the plug-in's own hooks, which a line names as
// "0x" and eight hex digits followed by " (our hook)": the DLL's function on
// one side, the simulator's stand-in address on the other.
void ReplaceOwnHooks(std::string& s) {
  static const std::string kMark = " (our hook)";
  for (size_t at = s.find(kMark); at != std::string::npos; at = s.find(kMark, at + 1)) {
    if (at < 10 || s.compare(at - 10, 2, "0x") != 0) continue;
    bool hex = true;
    for (size_t i = at - 8; i < at; ++i) hex = hex && std::isxdigit(static_cast<unsigned char>(s[i]));
    if (!hex) continue;
    s.replace(at - 10, 10, "<hook>");
    at -= 4;
  }
}

std::vector<std::string> NormaliseText(const std::string& text, const Normalisation& n) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start + (end < text.size() ? 1 : 0)));
    start = end + 1;
  }
  // Each folder's absolute names: as given (a relative one from the current
  // folder) and as the path it resolves to, links followed. The absolute
  // forms are replaced whole first, so that a folder with blanks in its name
  // is found; then every path that begins with a folder in any form.
  const std::string here = CurrentFolder();
  std::vector<std::vector<std::string>> folders;
  for (const std::string& folder : n.folders) {
    if (folder.empty()) continue;
    folders.push_back(AbsoluteNames(folder, here));
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved)) folders.push_back(FormOf(resolved).names);
  }
  std::vector<std::string> forms;
  for (auto it = folders.begin(); it != folders.end();) {
    if (it->empty()) {  // the root names every path: no rule
      it = folders.erase(it);
      continue;
    }
    forms.push_back(Join(*it));
    forms.push_back(WindowsForm(forms.back()));
    ++it;
  }
  std::sort(forms.begin(), forms.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
  std::vector<std::string> out;
  bool inModules = false;
  for (std::string line : lines) {
    // The modules of the process differ: the DLL host's Windows stand-ins,
    // the simulator's nothing at all. The two the plug-in looks for stay.
    if (inModules && line.rfind("  ", 0) == 0) {
      if (!EndsWithName(line, "gta-vc.exe") && !EndsWithName(line, "vcmp-game.dll")) continue;
    } else {
      inModules = line.find(" diag: loaded modules") != std::string::npos;
    }
    for (const std::string& form : forms) ReplaceFolder(line, form);
    ReplaceFolderPaths(line, folders, here);
    if (n.port) ReplaceNumber(line, std::to_string(n.port), "${port}");
    ReplaceOwnHooks(line);
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> out;
  Walk(folder, "", out);
  std::sort(out.begin(), out.end());
  return out;
}

std::string CompareFolders(const std::string& a, const std::string& aName, const std::string& b,
                           const std::string& bName, const Normalisation& n) {
  const std::vector<std::string> fa = FilesBelow(a), fb = FilesBelow(b);
  for (const std::string& f : fa)
    if (!std::binary_search(fb.begin(), fb.end(), f)) return f + ": written by " + aName + " only";
  for (const std::string& f : fb)
    if (!std::binary_search(fa.begin(), fa.end(), f)) return f + ": written by " + bName + " only";
  for (const std::string& f : fa) {
    const std::vector<std::string> la = NormaliseText(ReadAll(a + "/" + f), n);
    const std::vector<std::string> lb = NormaliseText(ReadAll(b + "/" + f), n);
    for (size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
      const std::string* x = i < la.size() ? &la[i] : nullptr;
      const std::string* y = i < lb.size() ? &lb[i] : nullptr;
      if (x && y && *x == *y) continue;
      auto show = [](const std::string* l) {
        if (!l) return std::string("(no line)");
        std::string s = *l;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
      };
      return f + " line " + std::to_string(i + 1) + ":\n  " + aName + ": " + show(x) + "\n  " + bName + ": " + show(y);
    }
  }
  return "";
}

}  // namespace scenario
