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

bool CRegionLists::LoadScript(const char* entry) {
  // A loader of its own for each read: the script is run afresh every time.
  CGXPFileLoader loader;
  if (!loader.Open(LoginArchivePath())) {
    script_.Close();
    return false;
  }
  const std::uint8_t* bytes = nullptr;
  std::uint32_t size = 0;
  if (!loader.ReadEntry(entry, &bytes, &size)) {
    script_.Close();
    return false;
  }
  script_.LoadBuffer(bytes, size);
  return true;
}

template <typename F>
void CRegionLists::ForEachChild(F&& each) {
  if (!script_.FirstOfField("CITY")) return;
  do {
    each();
  } while (script_.NextEntry());
}

void CRegionLists::FillProvinces() {
  {
    // Filling is not a user's choice: the lists' own notifications stay quiet.
    QSignalBlocker block(province_);
    province_->clear();
    if (LoadScript("ProvinceList.luac") && script_.FirstOfGlobal("PROVINCE_LIST")) {
      do {
        AddEntry(province_, script_.GetWString("NAME", u""));
      } while (script_.NextEntry());
    }
    script_.Close();
    SelectFirst(province_);
  }
  FillCities();
}

void CRegionLists::FillCities() {
  {
    QSignalBlocker block(city_);
    city_->clear();
    std::u16string province = SelectedText(province_);
    if (LoadScript("ProvinceList.luac") && script_.FirstOfGlobal("PROVINCE_LIST")) {
      do {
        if (script_.GetWString("NAME", u"") != province) continue;
        ForEachChild([&] {
          std::u16string name = script_.GetWString("NAME", u"");
          AddEntry(city_, name);
          cities_.emplace(name, script_.GetWString("CODE", u""));
        });
      } while (script_.NextEntry());
    }
    script_.Close();
    SelectFirst(city_);
  }
  FillCounties();
}

void CRegionLists::FillCounties() {
  QSignalBlocker block(county_);
  county_->clear();
  std::u16string province = SelectedText(province_);
  std::u16string city = SelectedText(city_);
  if (LoadScript("ProvinceList.luac") && script_.FirstOfGlobal("PROVINCE_LIST")) {
    do {
      if (script_.GetWString("NAME", u"") != province) continue;
      ForEachChild([&] {
        std::u16string cityName = script_.GetWString("NAME", u"");
        cities_.emplace(cityName, script_.GetWString("CODE", u""));
        if (cityName != city) return;
        ForEachChild([&] {
          std::u16string name = script_.GetWString("NAME", u"");
          AddEntry(county_, name);
          counties_.emplace(name, script_.GetWString("CODE", u""));
        });
      });
    } while (script_.NextEntry());
  }
  script_.Close();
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

bool CRegionLists::HasSensitiveWord(std::u16string_view nickname) {
  if (!LoadScript("CharList.luac")) return false;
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
