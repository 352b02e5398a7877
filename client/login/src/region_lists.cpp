/*
 * Fills three dependent combo boxes for province, city and county from a region script in the
 * login archive, and looks up the codes that belong to names met on the way. A fill rebuilds its
 * own box, selects the first entry and then runs the fill below it. The fills share one script
 * state and its traversal position, so each starts again from PROVINCE_LIST. The nickname word
 * check loads its list into the script given to the constructor.
 */
#include "login/region_lists.h"

#include <QComboBox>
#include <QSignalBlocker>
#include "login/login_res.h"
#include "resources/gxp_file_loader.h"

namespace {

std::u16string SelectedText(QComboBox* box) {
  int i = box->currentIndex();
  return i < 0 ? std::u16string() : box->itemText(i).left(12).toStdU16String();
}

void AddEntry(QComboBox* box, const std::u16string& text) { box->addItem(QString::fromStdU16String(text)); }

void SelectFirst(QComboBox* box) { box->setCurrentIndex(box->count() > 0 ? 0 : -1); }

}  // namespace

CRegionLists::CRegionLists(QComboBox* province, QComboBox* city, QComboBox* county, CResScript& script)
    : province_(province), city_(city), county_(county), script_(script) {}

namespace {

// The entry's bytes from a loader of its own (the archive is read afresh).
bool ReadLoginEntry(const char* entry, std::string& out) {
  CGXPFileLoader loader;
  const std::uint8_t* bytes = nullptr;
  std::uint32_t size = 0;
  if (!loader.Open(LoginArchivePath()) || !loader.ReadEntry(entry, &bytes, &size)) return false;
  // The bytes are copied because the loader that handed out the pointer is gone on return.
  out.assign(reinterpret_cast<const char*>(bytes), size);
  return true;
}

}  // namespace

bool CRegionLists::LoadScript(const char* entry, CResScript& into) {
  std::string bytes;
  if (!ReadLoginEntry(entry, bytes)) {
    into.Close();
    return false;
  }
  into.LoadBuffer(bytes.data(), bytes.size(), std::string("login.gxp/") + entry);
  return true;
}

bool CRegionLists::LoadRegionScript() {
  std::string bytes;
  if (!ReadLoginEntry("ProvinceList.luac", bytes)) {
    region_.Close();
    regionBytes_.clear();
    return false;
  }
  // The archive is read each time, but the script is reloaded only when its bytes differ from the
  // last ones, so a fill normally reuses the loaded state.
  if (region_.IsLoaded() && bytes == regionBytes_) return true;
  region_.LoadBuffer(bytes.data(), bytes.size(), "login.gxp/ProvinceList.luac");
  regionBytes_ = std::move(bytes);
  return true;
}

// Visits the CITY field of the current entry. Counties sit in a CITY field of their city, so this
// serves both levels. The outer loops rely on the traversal being back at the parent entry once
// NextEntry returns false here.
template <typename F>
void CRegionLists::ForEachChild(F&& each) {
  if (!region_.FirstOfField("CITY")) return;
  do {
    each();
  } while (region_.NextEntry());
}

void CRegionLists::FillProvinces() {
  {
    // Filling is not a user's choice: the lists' own notifications stay quiet.
    QSignalBlocker block(province_);
    province_->clear();
    if (LoadRegionScript() && region_.FirstOfGlobal("PROVINCE_LIST")) {
      do {
        AddEntry(province_, region_.GetWString("NAME", u""));
      } while (region_.NextEntry());
    }
    SelectFirst(province_);
  }
  FillCities();
}

void CRegionLists::FillCities() {
  {
    QSignalBlocker block(city_);
    city_->clear();
    std::u16string province = SelectedText(province_);
    if (LoadRegionScript() && region_.FirstOfGlobal("PROVINCE_LIST")) {
      do {
        // In a do-while loop, continue jumps to the condition, so NextEntry still advances.
        if (region_.GetWString("NAME", u"") != province) continue;
        ForEachChild([&] {
          std::u16string name = region_.GetWString("NAME", u"");
          AddEntry(city_, name);
          cities_.emplace(name, region_.GetWString("CODE", u""));
        });
      } while (region_.NextEntry());
    }
    SelectFirst(city_);
  }
  // The fill above raises no notification of its own, so the counties are refreshed by this call.
  FillCounties();
}

void CRegionLists::FillCounties() {
  QSignalBlocker block(county_);
  county_->clear();
  std::u16string province = SelectedText(province_);
  std::u16string city = SelectedText(city_);
  if (LoadRegionScript() && region_.FirstOfGlobal("PROVINCE_LIST")) {
    do {
      if (region_.GetWString("NAME", u"") != province) continue;
      ForEachChild([&] {
        std::u16string cityName = region_.GetWString("NAME", u"");
        cities_.emplace(cityName, region_.GetWString("CODE", u""));
        // Returns from the lambda only: the walk goes on, so the codes of the province's other
        // cities are recorded as well.
        if (cityName != city) return;
        ForEachChild([&] {
          std::u16string name = region_.GetWString("NAME", u"");
          AddEntry(county_, name);
          counties_.emplace(name, region_.GetWString("CODE", u""));
        });
      });
    } while (region_.NextEntry());
  }
  SelectFirst(county_);
}

std::u16string CRegionLists::CityCode(std::u16string_view name) const {
  auto it = cities_.find(std::u16string(name));
  return it == cities_.end() ? std::u16string() : it->second;
}

std::u16string CRegionLists::CountyCode(std::u16string_view name) const {
  auto it = counties_.find(std::u16string(name));
  return it == counties_.end() ? std::u16string() : it->second;
}

// Loads the word list anew on each call and looks for each word anywhere in the nickname, with
// case respected. A list that can't be read or has no CHARLIST counts as no match.
bool CRegionLists::HasSensitiveWord(std::u16string_view nickname) {
  if (!LoadScript("CharList.luac", script_)) return false;
  if (!script_.FirstOfGlobal("CHARLIST")) return false;
  do {
    // Only words count: a value that is not text is no word (it would read
    // as the empty word, which every nickname contains).
    if (!script_.TopIsText()) continue;
    std::u16string word = script_.TopAsWString();
    if (nickname.find(word) != std::u16string_view::npos) {
      // Leave the traversal: the state stays loaded until the next load.
      return true;
    }
  } while (script_.NextEntry());
  return false;
}
