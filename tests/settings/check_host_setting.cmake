# Configures the settings probe with one panel host after another and checks
# what each configure ends with: the host the build is given, or the refusal.
#   cmake -DCMAKE_DIR=<source>/cmake -DPROBE_DIR=<probe> -DWORK_DIR=<scratch> \
#         -DGENERATOR=Ninja -P check_host_setting.cmake

file(READ "${CMAKE_DIR}/dev-update-pubkey.b64" dev_pubkey)
string(STRIP "${dev_pubkey}" dev_pubkey)
# A public key whose secret half was thrown away when it was made: a release
# needs a key other than the development one.
set(release_pubkey "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQjlGRDE4M0RDODY3MDNDNgpSV1RHQTJmSVBSajl1ZG5YZGFiNWJINmVkQVJSSFVBWk1WdFh2NDFZQkI2dEtTVXpYT084MTRoWAo=")
set(release_without_key -DPIRSEL_RELEASE=ON
    -DPIRSEL_UPDATE_ENDPOINT=https://updates.example.com/latest.json)
set(release ${release_without_key} -DPIRSEL_UPDATE_PUBKEY=${release_pubkey})

# expect(<name> <expected> <cache settings...>): <expected> is
# "<field>=<value>" (the configure succeeds and the generated settings give
# that field, panel_host or update_endpoint, that value) or "refused=<text>"
# (the configure fails saying so).
function(expect name expected)
  string(MAKE_C_IDENTIFIER "${name}" folder)
  set(build "${WORK_DIR}/${folder}")
  file(REMOVE_RECURSE "${build}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -G "${GENERATOR}" -S "${PROBE_DIR}" -B "${build}"
            "-DPIRSEL_CMAKE_DIR=${CMAKE_DIR}" ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(problem "")
  if(expected MATCHES "^refused=(.*)$")
    string(FIND "${output}" "${CMAKE_MATCH_1}" at)
    if(status EQUAL 0)
      set(problem "configure succeeded")
    elseif(at EQUAL -1)
      set(problem "configure failed for another reason:\n${output}")
    endif()
  elseif(expected MATCHES "^([a-z_]+)=(.*)$")
    set(line "${CMAKE_MATCH_1} = \"${CMAKE_MATCH_2}\";")
    if(NOT status EQUAL 0)
      set(problem "configure failed:\n${output}")
    else()
      file(READ "${build}/generated/build_settings.hpp" settings)
      string(FIND "${settings}" "${line}" at)
      if(at EQUAL -1)
        set(problem "the generated settings lack ${line}:\n${settings}")
      endif()
    endif()
  endif()
  if(problem)
    message(SEND_ERROR "${name}: ${problem}")
  else()
    message(STATUS "${name}: as expected (${expected})")
  endif()
endfunction()

expect("development default" "panel_host=panel.pirsel.test")
expect("capitals are lower-cased" "panel_host=panel.example.com"
       -DPIRSEL_PANEL_HOST=Panel.Example.COM)
expect("the default endpoint follows the lower-cased host"
       "update_endpoint=https://panel.example.com/masaustu/latest.json"
       -DPIRSEL_PANEL_HOST=PANEL.EXAMPLE.COM)
expect("release with a real host" "panel_host=panel.example.com" ${release}
       -DPIRSEL_PANEL_HOST=Panel.Example.com)
expect("release refuses a .test host" "refused=cannot use the test host panel.pirsel.test"
       ${release} -DPIRSEL_PANEL_HOST=panel.pirsel.test)
expect("release refuses a .TEST host in capitals"
       "refused=cannot use the test host panel.pirsel.test" ${release}
       -DPIRSEL_PANEL_HOST=Panel.Pirsel.TEST)
expect("release refuses a .Test. host with its root dot"
       "refused=cannot use the test host panel.example.test." ${release}
       -DPIRSEL_PANEL_HOST=panel.example.Test.)
expect("release refuses the bare TEST name" "refused=cannot use the test host test" ${release}
       -DPIRSEL_PANEL_HOST=TEST)
expect("release needs a host" "refused=A release build needs PIRSEL_PANEL_HOST" ${release})
expect("release refuses the development key"
       "refused=cannot use the development update key" ${release_without_key}
       -DPIRSEL_PANEL_HOST=panel.example.com -DPIRSEL_UPDATE_PUBKEY=${dev_pubkey})
