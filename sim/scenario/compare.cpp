#include "sim/scenario/compare.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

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

// A folder's path only where a path can begin: not inside a longer name.
void ReplaceFolder(std::string& s, const std::string& from, const std::string& to) {
  auto inName = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '/' || c == '\\';
  };
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1)) {
    if (at > 0 && inName(s[at - 1])) continue;
    s.replace(at, from.size(), to);
    at += to.size() - 1;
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

std::vector<std::string> NormaliseText(const std::string& text, const Normalisation& n) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start + (end < text.size() ? 1 : 0)));
    start = end + 1;
  }
  // Each folder as given and as the absolute path it names, in the POSIX and
  // the Windows form; the longest first, so that a folder inside another is
  // not cut.
  std::vector<std::string> forms;
  for (const std::string& folder : n.folders) {
    std::vector<std::string> given{folder};
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved)) given.push_back(resolved);
    for (std::string f : given) {
      while (f.size() > 1 && f.back() == '/') f.pop_back();
      if (f.empty() || f == "." || f == "/") continue;
      forms.push_back(f);
      forms.push_back(WindowsForm(f));
    }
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
    for (const std::string& form : forms) {
      ReplaceFolder(line, form + "/", "<dir>/");
      ReplaceFolder(line, form + "\\", "<dir>/");
      ReplaceFolder(line, form, "<dir>");
    }
    if (n.port) ReplaceNumber(line, std::to_string(n.port), "${port}");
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
