package fakecf

import (
	"bufio"
	"encoding/gob"
	"io"
	"net/rpc"
	"reflect"
	"strings"
)

// recordingCodec is net/rpc's gob codec plus a record of every call whose
// argument decoded, taken while reading, so the record keeps the order in
// which calls arrived even though the server runs them concurrently.
type recordingCodec struct {
	rwc    io.ReadWriteCloser
	dec    *gob.Decoder
	enc    *gob.Encoder
	encBuf *bufio.Writer
	host   *Host
	conn   int
	method string
}

func newRecordingCodec(rwc io.ReadWriteCloser, host *Host, conn int) *recordingCodec {
	buf := bufio.NewWriter(rwc)
	return &recordingCodec{rwc: rwc, dec: gob.NewDecoder(rwc), enc: gob.NewEncoder(buf), encBuf: buf, host: host, conn: conn}
}

func (c *recordingCodec) ReadRequestHeader(r *rpc.Request) error {
	if err := c.dec.Decode(r); err != nil {
		return err
	}
	c.method = r.ServiceMethod
	return nil
}

func (c *recordingCodec) ReadRequestBody(body interface{}) error {
	if body == nil {
		// The server discards the argument of a call it cannot serve.
		return c.dec.DecodeValue(reflect.Value{})
	}
	if err := c.dec.Decode(body); err != nil {
		return err
	}
	c.host.record(c.conn, strings.TrimPrefix(c.method, "CliRpcCmd."), reflect.ValueOf(body).Elem().Interface())
	return nil
}

func (c *recordingCodec) WriteResponse(r *rpc.Response, body interface{}) error {
	if err := c.enc.Encode(r); err != nil {
		c.Close()
		return err
	}
	if err := c.enc.Encode(body); err != nil {
		c.Close()
		return err
	}
	if err := c.encBuf.Flush(); err != nil {
		c.Close()
		return err
	}
	return nil
}

func (c *recordingCodec) Close() error {
	return c.rwc.Close()
}
