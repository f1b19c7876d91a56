#!/usr/bin/env bash
# A private certificate authority for the tests and a server certificate it signed for
# 127.0.0.1 and localhost: DIR/ca.pem, DIR/server.pem, DIR/server.key.
#
#   test-ca.sh DIR
set -euo pipefail
dir=${1:?usage: $0 DIR}
cd "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
    -subj "/CN=Autoridade de teste" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=127.0.0.1" \
    2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem \
    -days 2 -extfile server.ext 2>/dev/null
