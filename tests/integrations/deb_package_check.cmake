# Builds the .deb from the build folder with cpack and checks what a user
# would install: the files, their modes, the control fields, and that lintian
# reports no error. Run with cmake -P; exits with 77 (skipped) when the
# programs it packages have not been built.
#   -DBUILD_DIR=...  -DWORK_DIR=...  -DPROGRAMS="path;path"

foreach(program IN LISTS PROGRAMS)
  if(NOT EXISTS "${program}")
    message("SKIP: ${program} is not built")
    cmake_language(EXIT 77)
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND cpack -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${output}")
endif()
file(GLOB debs "${WORK_DIR}/*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .deb, found: ${debs}")
endif()
set(deb "${debs}")

set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

# Control fields.
foreach(field Package Version Architecture Maintainer Section Priority Description Depends)
  execute_process(COMMAND dpkg-deb --field "${deb}" ${field} OUTPUT_VARIABLE value
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(field_${field} "${value}")
  if(value STREQUAL "")
    fail("control field ${field} is empty")
  endif()
endforeach()
if(NOT field_Package STREQUAL "brindle")
  fail("Package is '${field_Package}'")
endif()
if(NOT field_Section STREQUAL "video")
  fail("Section is '${field_Section}'")
endif()
if(NOT field_Maintainer MATCHES "^[^<]+ <[^@>]+@[^>]+>$")
  fail("Maintainer '${field_Maintainer}' is not 'Name <address>'")
endif()
# Computed from the binaries: the C library, the media libraries dubext links,
# Qt for dubhost and dubext-locations and the extension library for the module.
foreach(library libc6 libavformat libglib2.0-0 libnautilus-extension4 libqt6widgets6)
  if(NOT field_Depends MATCHES "(^|, )${library}[0-9]*( |,|$)")
    fail("Depends lacks ${library}: ${field_Depends}")
  endif()
endforeach()

# Contents: "mode owner size date time path" per line.
execute_process(COMMAND dpkg-deb --contents "${deb}" OUTPUT_VARIABLE contents)
execute_process(COMMAND pkg-config --variable=extensiondir libnautilus-extension-4
                OUTPUT_VARIABLE extension_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
set(expected
  "-rwxr-xr-x .* \\./usr/bin/dubext$"
  "-rwxr-xr-x .* \\./usr/bin/dubext-menu$"
  "-rwxr-xr-x .* \\./usr/bin/dubhost$"
  "-rwxr-xr-x .* \\./usr/libexec/brindle/dubext-locations$"
  "-rw-r--r-- .* \\.${extension_dir}/libbrindle-nautilus\\.so$"
  "-rw-r--r-- .* \\./usr/share/nemo/actions/brindle\\.nemo_action$"
  "-rwxr-xr-x .* \\./usr/share/nemo/actions/brindle-offers-sync$"
  "-rw-r--r-- .* \\./usr/share/kio/servicemenus/brindle\\.desktop$"
  "-rw-r--r-- .* \\./usr/share/brindle/thunar/thunar-uca-action\\.xml$"
  "-rw-r--r-- .* \\./usr/share/applications/[^/]+\\.desktop$"
  "-rw-r--r-- .* \\./usr/share/icons/hicolor/[^/]+/apps/brindle\\.(png|svg)$"
  "-rw-r--r-- .* \\./usr/share/brindle/help/[^/]+\\.html$"
  "-rw-r--r-- .* \\./usr/share/doc/brindle/copyright$"
  "-rw-r--r-- .* \\./usr/share/doc/brindle/changelog\\.gz$"
  "-rw-r--r-- .* \\./usr/share/man/man1/dubext\\.1\\.gz$"
  "-rw-r--r-- .* \\./usr/share/man/man1/dubext-menu\\.1\\.gz$"
  "-rw-r--r-- .* \\./usr/share/man/man1/dubhost\\.1\\.gz$")
string(REPLACE "\n" ";" lines "${contents}")
foreach(pattern IN LISTS expected)
  set(found FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "${pattern}")
      set(found TRUE)
      break()
    endif()
  endforeach()
  if(NOT found)
    fail("no file matches ${pattern}")
  endif()
endforeach()
list(FILTER lines EXCLUDE REGEX "^$")
foreach(line IN LISTS lines)
  if(line MATCHES "\\./usr/local|\\./usr/include|\\.a$|/build[^/]*/|\\./tmp/")
    fail("should not be shipped: ${line}")
  endif()
  if(NOT line MATCHES "^[-dl][-rwx]+ root/root ")
    fail("not owned by root: ${line}")
  endif()
endforeach()

# lintian's errors (its warnings are advice, except about the manual pages,
# which the build makes from the programs' help). Not part of the build
# dependencies yet, so its absence is said, not failed.
find_program(LINTIAN lintian)
if(LINTIAN)
  execute_process(COMMAND ${LINTIAN} --tag-display-limit 0 "${deb}"
                  OUTPUT_VARIABLE lintian_output ERROR_VARIABLE lintian_output)
  string(REPLACE "\n" ";" lintian_lines "${lintian_output}")
  foreach(line IN LISTS lintian_lines)
    if(line MATCHES "^E: " OR line MATCHES "manual-page|manpage")
      fail("lintian: ${line}")
    endif()
  endforeach()
  message("lintian:\n${lintian_output}")
else()
  message("lintian is not installed; its checks were not run")
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${deb}:\n${failures}\ncontents:\n${contents}")
endif()
message("${deb}: ${field_Package} ${field_Version} ${field_Architecture}\nDepends: ${field_Depends}")
