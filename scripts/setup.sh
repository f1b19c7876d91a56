#!/usr/bin/env bash
# Installs the Debian packages the project needs, only when some are missing, and gives the
# Firebird server's SYSDBA the password the tests use (once, while no server runs).
set -euo pipefail

SYSDBA_PASSWORD=masterkey

PACKAGES=(
  g++ cmake make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev nlohmann-json3-dev libcpp-httplib-dev libssl-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
  curl python3 tzdata time
)

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  # The server package asks for a SYSDBA password; answer it beforehand.
  echo "firebird3.0-server shared/firebird/sysdba_password/first_install password $SYSDBA_PASSWORD" |
    $SUDO debconf-set-selections
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The package does not set SYSDBA's password. Set it through embedded access to the security
# database, which is safe only while no server has that database open.
security_db=/var/lib/firebird/3.0/system/security3.fdb
marker=/var/lib/firebird/3.0/.soltra-sysdba-password
if [ ! -e "$marker" ] && [ -e "$security_db" ]; then
  if pgrep -x firebird >/dev/null 2>&1; then
    echo "setup: a Firebird server is running; stop it and run setup again to set SYSDBA's password" >&2
  else
    echo "create or alter user SYSDBA password '$SYSDBA_PASSWORD' using plugin Srp;" |
      $SUDO env -u ISC_USER -u ISC_PASSWORD isql-fb -q -b -user SYSDBA "$security_db"
    $SUDO touch "$marker"
    echo "setup: SYSDBA password set"
  fi
fi
