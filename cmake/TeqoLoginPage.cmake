# The login page's files, embedded in the core library as the binary data "TeqoLoginPage": our own
# page (assets/), the password-strength estimator, the provider marks and the provider button's
# typeface from the npm packages that scripts/bootstrap installs (assets/package-lock.json), the
# logo drawn from assets/logo.svg, and the licences of everything from elsewhere. The Inter face
# the page uses is the theme's own embedded copy.
set(TEQO_LOGIN_PAGE_NPM "${CMAKE_CURRENT_SOURCE_DIR}/.deps/npm/node_modules")
set(TEQO_LOGIN_PAGE_OUT "${CMAKE_CURRENT_BINARY_DIR}/login-page")

if(NOT EXISTS "${TEQO_LOGIN_PAGE_NPM}/@zxcvbn-ts/core/package.json")
    message(FATAL_ERROR "${TEQO_LOGIN_PAGE_NPM} lacks the login page's npm packages: run scripts/bootstrap.")
endif()
find_program(TEQO_RSVG_CONVERT rsvg-convert)
if(NOT TEQO_RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert is missing: install librsvg2-bin (scripts/bootstrap).")
endif()

set(zxcvbn_parts core language-common language-en)
set(login_page_inputs
    "${CMAKE_CURRENT_SOURCE_DIR}/assets/package-lock.json"
    "${CMAKE_CURRENT_SOURCE_DIR}/assets/logo.svg"
    "${TEQO_LOGIN_PAGE_NPM}/bootstrap-icons/icons/google.svg"
    "${TEQO_LOGIN_PAGE_NPM}/bootstrap-icons/icons/apple.svg")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${login_page_inputs})
file(MAKE_DIRECTORY "${TEQO_LOGIN_PAGE_OUT}")

# Writes a generated file only when its content changed, so that the binary data is rebuilt only then.
function(teqo_write_if_changed path content)
    file(WRITE "${path}.new" "${content}")
    configure_file("${path}.new" "${path}" COPYONLY)
    file(REMOVE "${path}.new")
endfunction()

# Our own files, as they are.
set(TEQO_LOGIN_PAGE_FILES)
foreach(name index.html login.css login.js provider-sign-in.css)
    configure_file("${CMAKE_CURRENT_SOURCE_DIR}/assets/${name}" "${TEQO_LOGIN_PAGE_OUT}/${name}" COPYONLY)
    list(APPEND TEQO_LOGIN_PAGE_FILES "${TEQO_LOGIN_PAGE_OUT}/${name}")
endforeach()

# The estimator: the three browser builds of zxcvbn-ts one after the other, behind their licence.
file(READ "${TEQO_LOGIN_PAGE_NPM}/@zxcvbn-ts/core/LICENSE.txt" zxcvbn_licence)
file(READ "${TEQO_LOGIN_PAGE_NPM}/fastest-levenshtein/LICENSE.md" levenshtein_licence)
set(estimator "/*! zxcvbn-ts (@zxcvbn-ts/core, language-common, language-en), with fastest-levenshtein built in.\n${zxcvbn_licence}\nfastest-levenshtein:\n${levenshtein_licence}*/\n")
foreach(part IN LISTS zxcvbn_parts)
    file(READ "${TEQO_LOGIN_PAGE_NPM}/@zxcvbn-ts/${part}/dist/zxcvbn-ts.js" script)
    string(REGEX REPLACE "//# sourceMappingURL=[^\n]*" "" script "${script}")
    string(APPEND estimator "${script}\n")
    list(APPEND login_page_inputs "${TEQO_LOGIN_PAGE_NPM}/@zxcvbn-ts/${part}/dist/zxcvbn-ts.js")
endforeach()
teqo_write_if_changed("${TEQO_LOGIN_PAGE_OUT}/password-strength.js" "${estimator}")
list(APPEND TEQO_LOGIN_PAGE_FILES "${TEQO_LOGIN_PAGE_OUT}/password-strength.js")

# The provider marks, in the colours of the provider buttons: the first as a PNG twice the size
# it is shown at, the second as the SVG it is.
function(teqo_login_page_mark input colour output)
    file(READ "${input}" svg)
    string(REPLACE "currentColor" "${colour}" svg "${svg}")
    teqo_write_if_changed("${output}" "${svg}")
endfunction()
teqo_login_page_mark("${TEQO_LOGIN_PAGE_NPM}/bootstrap-icons/icons/google.svg" "#1f1f1f" "${TEQO_LOGIN_PAGE_OUT}/google-mark.svg")
teqo_login_page_mark("${TEQO_LOGIN_PAGE_NPM}/bootstrap-icons/icons/apple.svg" "#ffffff" "${TEQO_LOGIN_PAGE_OUT}/apple-logo.svg")
list(APPEND TEQO_LOGIN_PAGE_FILES "${TEQO_LOGIN_PAGE_OUT}/apple-logo.svg")

foreach(image "google-mark.svg;google-logo.png;40" "${CMAKE_CURRENT_SOURCE_DIR}/assets/logo.svg;logo.png;128")
    list(GET image 0 source)
    list(GET image 1 target)
    list(GET image 2 height)
    if(NOT IS_ABSOLUTE "${source}")
        set(source "${TEQO_LOGIN_PAGE_OUT}/${source}")
    endif()
    execute_process(COMMAND "${TEQO_RSVG_CONVERT}" --height "${height}" --keep-aspect-ratio "${source}" -o "${TEQO_LOGIN_PAGE_OUT}/${target}.new"
                    RESULT_VARIABLE converted)
    if(NOT converted EQUAL 0)
        message(FATAL_ERROR "rsvg-convert could not draw ${source}.")
    endif()
    configure_file("${TEQO_LOGIN_PAGE_OUT}/${target}.new" "${TEQO_LOGIN_PAGE_OUT}/${target}" COPYONLY)
    file(REMOVE "${TEQO_LOGIN_PAGE_OUT}/${target}.new")
    list(APPEND TEQO_LOGIN_PAGE_FILES "${TEQO_LOGIN_PAGE_OUT}/${target}")
endforeach()

# The provider button's typeface: a freely licensed face under the name the page asks for.
configure_file("${TEQO_LOGIN_PAGE_NPM}/@fontsource/open-sans/files/open-sans-latin-500-normal.woff2"
               "${TEQO_LOGIN_PAGE_OUT}/google-sans-medium.woff2" COPYONLY)
list(APPEND TEQO_LOGIN_PAGE_FILES "${TEQO_LOGIN_PAGE_OUT}/google-sans-medium.woff2")

# The licences of the files from elsewhere, embedded beside them.
set(licences "Licences of the third-party files of the TEQO login page.\n")
foreach(entry
        "password-strength.js: zxcvbn-ts;${TEQO_LOGIN_PAGE_NPM}/@zxcvbn-ts/core/LICENSE.txt"
        "password-strength.js: fastest-levenshtein;${TEQO_LOGIN_PAGE_NPM}/fastest-levenshtein/LICENSE.md"
        "google-logo.png and apple-logo.svg: Bootstrap Icons;${TEQO_LOGIN_PAGE_NPM}/bootstrap-icons/LICENSE"
        "google-sans-medium.woff2: Open Sans (Fontsource);${TEQO_LOGIN_PAGE_NPM}/@fontsource/open-sans/LICENSE"
        "inter.ttf: Inter (Debian fonts-inter);/usr/share/doc/fonts-inter/copyright")
    list(GET entry 0 title)
    list(GET entry 1 path)
    if(EXISTS "${path}")
        file(READ "${path}" text)
    else()
        # A system without package documentation: name the licence the package states.
        set(text "SIL Open Font License, Version 1.1 (Debian package fonts-inter).\n")
    endif()
    string(APPEND licences "\n==== ${title} ====\n\n${text}\n")
endforeach()
teqo_write_if_changed("${TEQO_LOGIN_PAGE_OUT}/licences.txt" "${licences}")
list(APPEND TEQO_LOGIN_PAGE_FILES "${TEQO_LOGIN_PAGE_OUT}/licences.txt")

juce_add_binary_data(TeqoLoginPage HEADER_NAME TeqoLoginPage.h NAMESPACE TeqoLoginPage SOURCES ${TEQO_LOGIN_PAGE_FILES})
