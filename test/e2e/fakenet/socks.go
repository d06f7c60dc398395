package fakenet

import (
	"bufio"
	"encoding/binary"
	"io"
	"net"
	"strconv"
)

// SOCKS5 (RFC 1928) with the username/password method (RFC 1929), CONNECT
// only.
const (
	socksVersion       = 5
	socksNoAuth        = 0
	socksUserPassword  = 2
	socksNoMethod      = 0xff
	socksConnect       = 1
	socksIPv4          = 1
	socksDomain        = 3
	socksIPv6          = 4
	socksSucceeded     = 0
	socksNotAllowed    = 2
	socksHostUnreached = 4
)

func (p *Proxy) serveSOCKS5(conn net.Conn) {
	reader := bufio.NewReader(conn)
	head := make([]byte, 2)
	if _, err := io.ReadFull(reader, head); err != nil || head[0] != socksVersion {
		return
	}
	methods := make([]byte, head[1])
	if _, err := io.ReadFull(reader, methods); err != nil {
		return
	}
	want := byte(socksNoAuth)
	if p.config.User != "" {
		want = socksUserPassword
	}
	offered := false
	for _, m := range methods {
		offered = offered || m == want
	}
	if !offered {
		conn.Write([]byte{socksVersion, socksNoMethod})
		return
	}
	conn.Write([]byte{socksVersion, want})
	var a Asked
	a.Kind = "SOCKS5"
	if want == socksUserPassword {
		user, password, ok := readSocksCredentials(reader)
		if !ok {
			return
		}
		a.Offered, a.User, a.Password = true, user, password
		status := byte(0)
		if !p.allowed(a) {
			status = 1
		}
		conn.Write([]byte{1, status})
		if status != 0 {
			p.record(a)
			return
		}
	}
	target, ok := readSocksTarget(reader)
	if !ok {
		return
	}
	a.Target = target
	p.record(a)
	reply := func(code byte) {
		conn.Write([]byte{socksVersion, code, 0, socksIPv4, 0, 0, 0, 0, 0, 0})
	}
	if p.config.Refuse {
		reply(socksNotAllowed)
		return
	}
	upstream, err := net.Dial("tcp", p.upstream(target))
	if err != nil {
		reply(socksHostUnreached)
		return
	}
	defer upstream.Close()
	reply(socksSucceeded)
	pipe(conn, reader, upstream)
}

func readSocksCredentials(r *bufio.Reader) (user, password string, ok bool) {
	version, err := r.ReadByte()
	if err != nil || version != 1 {
		return "", "", false
	}
	field := func() (string, bool) {
		n, err := r.ReadByte()
		if err != nil {
			return "", false
		}
		b := make([]byte, n)
		_, err = io.ReadFull(r, b)
		return string(b), err == nil
	}
	user, ok1 := field()
	password, ok2 := field()
	return user, password, ok1 && ok2
}

func readSocksTarget(r *bufio.Reader) (string, bool) {
	head := make([]byte, 4)
	if _, err := io.ReadFull(r, head); err != nil || head[0] != socksVersion || head[1] != socksConnect {
		return "", false
	}
	var host string
	switch head[3] {
	case socksIPv4, socksIPv6:
		size := net.IPv4len
		if head[3] == socksIPv6 {
			size = net.IPv6len
		}
		b := make([]byte, size)
		if _, err := io.ReadFull(r, b); err != nil {
			return "", false
		}
		host = net.IP(b).String()
	case socksDomain:
		n, err := r.ReadByte()
		if err != nil {
			return "", false
		}
		b := make([]byte, n)
		if _, err := io.ReadFull(r, b); err != nil {
			return "", false
		}
		host = string(b)
	default:
		return "", false
	}
	port := make([]byte, 2)
	if _, err := io.ReadFull(r, port); err != nil {
		return "", false
	}
	return net.JoinHostPort(host, strconv.Itoa(int(binary.BigEndian.Uint16(port)))), true
}
