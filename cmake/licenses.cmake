# The licences of every library the program links or ships, taken from the
# Debian copyright files of the packages that provide them. They become the
# resource :/korvel/licenses/ (index.tsv and one text per package), which the
# about screen lists. The files are read when the build is configured;
# configure_file reconfigures when one of them changes.
#
# Each entry: <resource name>|<package glob under /usr/share/doc>|<names of
# the packages it covers, separated by ",">
set(KORVEL_LICENSE_ENTRIES
  "qtbase|libqt6core6|Qt Core,Qt GUI,Qt Network,Qt D-Bus,Qt Concurrent"
  "qtdeclarative|libqt6qml6|Qt QML,Qt Quick,Qt Quick Controls,Qt Quick Layouts,Qt Quick Shapes"
  "qtsvg|libqt6svg6|Qt SVG"
  "qtmultimedia|libqt6multimedia6|Qt Multimedia"
  "qttranslations|qt6-translations-l10n|Qt Translations"
  "qcoro|libqcoro6core[0-9]*|QCoro"
  "sqlite|libsqlite3-[0-9]*|SQLite"
  "libsodium|libsodium[0-9]*|libsodium"
  "icu|libicu[0-9]*|ICU"
  "qtkeychain|libqt6keychain[0-9]*|QtKeychain"
  "zxing|libzxing[0-9]*|ZXing-C++"
  "qrencode|libqrencode[0-9]*|libqrencode"
  "noto-cjk|fonts-noto-cjk|Noto CJK fonts"
  "dejavu|fonts-dejavu-core|DejaVu fonts"
)
if(TARGET PkgConfig::HEIF)
  list(APPEND KORVEL_LICENSE_ENTRIES "libheif|libheif[0-9]*|libheif")
endif()

set(korvel_license_dir ${CMAKE_CURRENT_BINARY_DIR}/licenses)
file(MAKE_DIRECTORY ${korvel_license_dir})
set(korvel_license_index "")
set(KORVEL_LICENSE_FILES ${korvel_license_dir}/index.tsv)
foreach(entry ${KORVEL_LICENSE_ENTRIES})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 package)
  list(GET parts 2 packages)
  file(GLOB candidates LIST_DIRECTORIES false "/usr/share/doc/${package}/copyright")
  list(SORT candidates)
  list(LENGTH candidates found)
  if(found EQUAL 0)
    message(WARNING "No licence text for ${packages} (/usr/share/doc/${package}/copyright); the about screen leaves it out")
    continue()
  endif()
  list(GET candidates 0 source)
  configure_file(${source} ${korvel_license_dir}/${name}.txt COPYONLY)
  list(APPEND KORVEL_LICENSE_FILES ${korvel_license_dir}/${name}.txt)
  string(REPLACE "," "\t" names "${packages}")
  string(APPEND korvel_license_index "${name}\t${names}\n")
endforeach()
file(CONFIGURE OUTPUT ${korvel_license_dir}/index.tsv CONTENT "${korvel_license_index}")
