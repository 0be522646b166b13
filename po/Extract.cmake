# The catalog template: every text marked for translation in the sources
# under src/ (_(), N_(), Plural), as xgettext finds them. Used by the
# kom-pot target and by the test that checks po/kom.pot is current.
#
#   cmake -DSOURCE_DIR=<repository> -DOUTPUT=<file.pot> -P po/Extract.cmake

find_program(XGETTEXT xgettext)
if(NOT XGETTEXT)
  message(FATAL_ERROR "xgettext not found (Debian: gettext)")
endif()
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h)
list(SORT sources)
execute_process(
  COMMAND ${XGETTEXT} --language=C++ --from-code=UTF-8 --keyword=_ --keyword=N_ --keyword=Plural:1,2
          --add-comments=TRANSLATORS: --package-name=kom --msgid-bugs-address= --sort-by-file
          --output=${OUTPUT} ${sources}
  WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "xgettext failed on the sources under ${SOURCE_DIR}/src")
endif()
